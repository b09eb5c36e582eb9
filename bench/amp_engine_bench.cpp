// Real-time factor of the amp engine playing one channel whose eco and hq
// models both have the 8-channel amp topology (FiLM on, three knobs), hq
// selected: CPU seconds per second of host audio ("cpu_s_per_audio_s", lower
// is better; 1.0 is exactly real time). Each iteration renders one second
// at the host rate in host blocks, with steady knobs or with a knob ramp
// running throughout (a new knob target every block). The 48000 Hz rows
// run without the bridge and are the baseline for the bridged rates.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_content.h"
#include "bench/bench_support.h"
#include "engine/amp/amp_engine.h"

namespace {

// Loaded once: building and prewarming two deep models is setup, not play.
vesh::AmpEngine* sharedEngine() {
    static std::unique_ptr<vesh::AmpEngine> engine = [] {
        auto e = vesh::createAmpEngine();
        std::string error;
        if (!e->loadChannelFromMemory(0, bench::fusedModelText("eco", 1), bench::fusedModelText("hq", 2), "bench.eco.nam", "bench.hq.nam",
                                      &error))
            e.reset();
        return e;
    }();
    return engine.get();
}

// Arguments: host rate, host block, knob ramp (0 or 1).
void BM_AmpEngine(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const bool ramp = state.range(2) != 0;
    vesh::AmpEngine* engine = sharedEngine();
    if (!engine) {
        state.SkipWithError("the benchmark channel did not load");
        return;
    }
    engine->setQuality(1);
    engine->setKnob(0, 0.5f);
    engine->prepare(rate, block);

    const int second = static_cast<int>(rate);
    std::vector<float> input(static_cast<size_t>(second)), output(input.size());
    for (int i = 0; i < second; ++i)
        input[static_cast<size_t>(i)] = static_cast<float>(0.3 * std::sin(2 * M_PI * 196.0 * i / rate));

    int blockIndex = 0;
    for (auto _ : state) {
        for (int t = 0; t < second; t += block) {
            if (ramp) engine->setKnob(0, (++blockIndex & 1) ? 0.3f : 0.7f);
            const int n = std::min(block, second - t);
            engine->process(input.data() + t, output.data() + t, n);
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["latency"] = engine->latencySamples();
}

void rows(benchmark::internal::Benchmark* b) {
    for (int rate : {48000, 44100, 96000})
        for (int block : {32, 256})
            for (int ramp : {0, 1}) b->Args({rate, block, ramp});
}

}  // namespace

BENCHMARK(BM_AmpEngine)->ArgNames({"rate", "block", "ramp"})->Apply(rows)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
