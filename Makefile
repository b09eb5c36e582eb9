# Entry points: `make demo` (the main job), `make test` (everything CI runs),
# `make bench` (Google Benchmark programs), `make install` (the bundle into
# ~/.vst3). SAN=1 builds with ASan + UBSan.

JOBS ?= $(shell nproc)
ifeq ($(SAN),1)
BUILD ?= build-san
CMAKE_FLAGS += -DVESH_SANITIZE=ON
else
BUILD ?= build
endif

.PHONY: all deps configure build test demo bench install clean

all: build

deps:
	bash scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Only what the demo runs: the bundle and the two tools.
DEMO_TARGETS = olvaren_vesh_bundle vesh-info vesh-render

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	bash scripts/demo.sh $(BUILD)

# Brings ~/.vst3/OlvarenVesh.vst3 of whoever runs it level with the bundle.
install: configure
	cmake --build $(BUILD) -j $(JOBS) --target olvaren_vesh_bundle
	cmake --install $(BUILD)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	bash scripts/bench.sh $(BUILD)

clean:
	rm -rf build build-san
