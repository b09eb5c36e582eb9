// CPU time of the sample-rate bridge per second of host audio: one
// iteration bridges one second through an identity inner DSP (host ->
// inner -> host), so the reported time is the cost per audio second and
// 1000 ms / that time is the real-time factor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/bridge/rate_bridge.h"

namespace {

void identity(float** in, float** out, int n) {
    std::copy(in[0], in[0] + n, out[0]);
}

// Arguments: host rate, inner rate, block size.
void BM_RateBridgeRoundTrip(benchmark::State& state) {
    const auto hostRate = static_cast<double>(state.range(0));
    const auto innerRate = static_cast<double>(state.range(1));
    const int block = static_cast<int>(state.range(2));
    const int second = static_cast<int>(hostRate);

    std::vector<float> input(static_cast<size_t>(second)), output(static_cast<size_t>(block));
    for (int i = 0; i < second; ++i) input[i] = static_cast<float>(0.5 * std::sin(0.05 * i));
    vesh::RateBridge bridge(innerRate);
    bridge.reset(hostRate, block);

    for (auto _ : state) {
        for (int t = 0; t < second; t += block) {
            const int n = std::min(block, second - t);
            float* in = input.data() + t;
            float* out = output.data();
            bridge.process(&in, &out, n, identity);
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RateBridgeRoundTrip)
    ->ArgNames({"host", "inner", "block"})
    ->Args({44100, 48000, 64})
    ->Args({44100, 48000, 512})
    ->Args({48000, 44100, 64})
    ->Args({48000, 44100, 512})
    ->Args({96000, 48000, 64})
    ->Args({96000, 48000, 512})
    ->Args({48000, 96000, 64})
    ->Args({48000, 96000, 512})
    ->Args({192000, 48000, 64})
    ->Args({192000, 48000, 512})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
