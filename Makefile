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

demo: build
	bash scripts/demo.sh $(BUILD)

# Copies the bundle into ~/.vst3 of whoever runs it.
install: build
	cmake --install $(BUILD)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	bash scripts/bench.sh $(BUILD)

clean:
	rm -rf build build-san
