// Real-time factor of the amp engine playing one channel whose eco and hq
// models both have the 8-channel amp topology (FiLM on, three knobs), hq
// selected: CPU seconds per second of host audio ("cpu_s_per_audio_s", lower
// is better; 1.0 is exactly real time). Each iteration renders one second
// at the host rate in host blocks, with steady knobs or with a knob ramp
// running throughout (a new knob target every block). The 48000 Hz rows
// run without the bridge and are the baseline for the bridged rates. The
// engine is built as the plug-in builds it, with fused kernels (a row fails
// when the fused kernel is not attached where it should be); the fused = 0
// rows play the generic graph as the baseline of the kernels.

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

// Loaded once per kind: building and prewarming two deep models is setup,
// not play.
vesh::AmpEngine* sharedEngine(bool fused) {
    static std::unique_ptr<vesh::AmpEngine> engines[2] = {bench::benchAmpEngine(false), bench::benchAmpEngine(true)};
    return engines[fused ? 1 : 0].get();
}

// Arguments: host rate, host block, knob ramp (0 or 1), fused kernels (0 or 1).
void BM_AmpEngine(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const bool ramp = state.range(2) != 0;
    const bool fused = state.range(3) != 0;
    vesh::AmpEngine* engine = sharedEngine(fused);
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

    // One block selects and starts the hq model, whose kernel the check reads.
    engine->process(input.data(), output.data(), block);
    if (fused && !bench::checkFusedPlays(state, *engine)) return;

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
            for (int ramp : {0, 1})
                for (int fused : {1, 0}) b->Args({rate, block, ramp, fused});
}

}  // namespace

BENCHMARK(BM_AmpEngine)->ArgNames({"rate", "block", "ramp", "fused"})->Apply(rows)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return bench::measuredTheWrongKernel() ? 1 : 0;
}
