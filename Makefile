# Entry points: `make demo` (the main job), `make test` (everything CI runs),
# `make bench` (Google Benchmark programs), `make install` (the bundle into
# ~/.vst3). SAN=1 builds with ASan + UBSan; TSAN=1 builds with ThreadSanitizer
# and tests the suites that run threads (TSAN_TESTS). See docs/testing.md.

JOBS ?= $(shell nproc)
# gtest suites that start threads or drive the background worker.
TSAN_TESTS ?= ^(BackgroundWorker|WorkerWake|NamChain[A-Za-z]*|TunerAnalyser|TunerFeed[A-Za-z]*|TunerHookup|FxSlotReset|CabDebounce|DspCab[A-Za-z]*|CabHandOver|CabStage|PluginModule|MidiStore[A-Za-z]*|ImportQueue[A-Za-z]*|UpdateChecker[A-Za-z]*|SettingsStore|ProcessorLifecycle|BridgeDelayCacheTest|AmpCatalogueAccess)\.
CTEST_FLAGS ?=

ifeq ($(SAN),1)
BUILD ?= build-san
CMAKE_FLAGS += -DVESH_SANITIZE=ON
else ifeq ($(TSAN),1)
BUILD ?= build-tsan
CMAKE_FLAGS += -DVESH_TSAN=ON
CTEST_FLAGS += -R '$(TSAN_TESTS)'
# Only the programs that hold those suites (and what they depend on).
BUILD_TARGETS ?= --target plugin_tests engine_tests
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
	cmake --build $(BUILD) -j $(JOBS) $(BUILD_TARGETS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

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
	rm -rf build build-san build-tsan
