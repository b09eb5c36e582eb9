// CPU cost of the two reverb pedals, stereo, on the plucked phrase of
// pedal_bench_harness.h. One iteration is one audio second, so the
// iteration time is the CPU time per audio second; worst_block_us is the
// slowest block against its budget (the hall's shifter spreads each frame
// over its hop, so no block carries a whole frame). The "asleep" row is the
// baseline of a reverb that has gone to sleep on silence.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/pedal_bench_harness.h"
#include "dsp/effects/make_pedal_effect.h"
#include "dsp/reverb/octave_shifter.h"

namespace {

using vesh::dsp::Effect;

std::unique_ptr<Effect> makeSpring(bool bypassed) {
    auto fx = vesh::dsp::makePedalEffect("spring_reverb");
    fx->setBypass(bypassed);
    return fx;
}

std::unique_ptr<Effect> makeHall(int mode) {
    auto fx = vesh::dsp::makePedalEffect("hall_reverb");
    fx->setParam(3, static_cast<float>(mode) / 4.0f);
    return fx;
}

// A spring fed exact silence after it has fallen asleep.
void BM_SpringAsleep(benchmark::State& state, double rate) {
    auto fx = makeSpring(false);
    fx->prepare(rate, vesh::bench::kBenchBlock);
    float left[vesh::bench::kBenchBlock] = {};
    float right[vesh::bench::kBenchBlock] = {};
    for (int t = 0; t < static_cast<int>(rate); t += vesh::bench::kBenchBlock) fx->process(left, right, vesh::bench::kBenchBlock);
    vesh::bench::runBlocks(state, rate, vesh::bench::kBenchBlock, true, [&](float* l, float* r, int n) {
        std::fill(l, l + n, 0.0f);
        std::fill(r, r + n, 0.0f);
        fx->process(l, r, n);
    });
}

// One hop of the shifter per iteration, so each holds exactly one frame's
// work. Per sample in thread CPU time: p999_sample_us, the 99.9th
// percentile (spreading the frame keeps it near the average), and
// worst_sample_us, which on a busy machine is an interrupt or a neighbour's
// cache traffic landing anywhere in the hop.
void BM_ShifterHop(benchmark::State& state, double rate) {
    vesh::dsp::OctaveShifter shifter;
    shifter.prepare(rate);
    const auto input = vesh::bench::pluckedPhrase(rate, 2.0, 0);
    std::size_t at = 0;
    double sink = 0.0;
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        for (int i = 0; i < shifter.hop(); ++i) {
            const double start = bench::threadCpuSeconds();
            sink += shifter.process(input[at]);
            if (times.size() < times.capacity()) times.push_back(bench::threadCpuSeconds() - start);
            at = (at + 1) % input.size();
        }
    }
    benchmark::DoNotOptimize(sink);
    state.counters["frame_size"] = shifter.frameSize();
    if (!times.empty()) {
        const auto p999 = times.begin() + static_cast<long>(times.size() / 1000);
        std::nth_element(times.begin(), p999, times.end(), std::greater<>());
        state.counters["p999_sample_us"] = 1e6 * *p999;
        state.counters["worst_sample_us"] = 1e6 * *std::max_element(times.begin(), times.end());
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (double rate : {48000.0, 32000.0}) {
        const std::string r = rate == 48000.0 ? "48k_half_rate" : "32k_full_rate";
        vesh::bench::registerEffect("spring/" + r, [] { return makeSpring(false); }, rate);
        vesh::bench::registerEffect("spring/" + r + "_bypassed", [] { return makeSpring(true); }, rate);
        benchmark::RegisterBenchmark(("spring/" + r + "_asleep").c_str(), BM_SpringAsleep, rate)
            ->Unit(benchmark::kMillisecond);
    }
    const char* modes[5] = {"plate", "room", "hall", "chamber", "shimmer"};
    for (int m = 0; m < 5; ++m) {
        vesh::bench::registerEffect(std::string("hall_reverb/") + modes[m] + "_48k", [m] { return makeHall(m); });
    }
    for (double rate : {96000.0, 192000.0}) {
        vesh::bench::registerEffect("hall_reverb/shimmer_" + std::to_string(static_cast<int>(rate / 1000)) + "k",
                                    [] { return makeHall(4); }, rate);
    }
    for (double rate : {48000.0, 96000.0, 192000.0}) {
        benchmark::RegisterBenchmark(("octave_shifter/hop_" + std::to_string(static_cast<int>(rate / 1000)) + "k").c_str(),
                                     BM_ShifterHop, rate)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
