// Real-time factor of the generic parametric WaveNet and of the fused AVX2/FMA
// network on the same amp model (23 layers, FiLM, 3 knobs), for 3 and 8
// channels at host blocks of 32, 64 and 512 samples. The factor is CPU
// seconds per second of 48 kHz audio (lower is better; 1.0 is exactly real
// time). After the runs a table gives the generic / fused ratio per case.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include "engine/fused/cpu_features.h"
#include "engine/fused/fused_a2_film.h"
#include "engine/model/parametric_wavenet.h"
#include "tools/make-amp-model/amp_model_maker.h"

namespace {

constexpr int kRate = 48000;
constexpr int kKnobs = 3;
// Must hold kKnobs entries; both benchmarks pass this array to setKnobs, so the two networks run
// at the same settings.
const float kKnobValues[kKnobs] = {0.3f, 0.6f, 0.8f};

struct Model {
    nlohmann::json config;
    std::vector<float> weights;
};

// Any channel count other than 3 selects the 8-channel topology. makeWeights has to run first
// because it fills headScale, which makeConfig then takes.
Model makeModel(int channels) {
    using vesh::ampmodel::Topology;
    const Topology t = channels == 3 ? Topology::Fused3 : Topology::Fused8;
    float headScale = 1.0f;
    Model m;
    m.weights = vesh::ampmodel::makeWeights(t, kKnobs, true, 11, &headScale);
    m.config = vesh::ampmodel::makeConfig(t, kKnobs, true, headScale);
    return m;
}

// One second of a guitar-like test tone.
std::vector<float> oneSecond() {
    std::vector<float> x(kRate);
    // Both tones complete whole cycles in one second (110 and 880), so replaying the buffer in the
    // next iteration continues the wave without a jump. The sum stays within 0.5.
    for (int i = 0; i < kRate; ++i) {
        const double t = static_cast<double>(i) / kRate;
        x[static_cast<size_t>(i)] = static_cast<float>(0.4 * std::sin(2 * M_PI * 110 * t) + 0.1 * std::sin(2 * M_PI * 880 * t));
    }
    return x;
}

// The network must be prepared for this block size and prewarmed before the call, as only the loop
// below is timed. Its state carries over from one iteration to the next.
template <class Net>
void runSecond(benchmark::State& state, Net& net, int block) {
    const std::vector<float> in = oneSecond();
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (int pos = 0; pos < kRate; pos += block) {
            // Shortens the last block when the size does not divide 48000: at 512, 93 full blocks
            // cover 47616 samples and the last one has 384.
            const int n = std::min(block, kRate - pos);
            net.process(in.data() + pos, out.data() + pos, n);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One iteration is one audio second, so CPU time per iteration is already the factor. The
    // flags compute iterations / CPU time and invert it: 20 iterations in 0.5 s give 40, reported
    // as 0.025.
    state.counters["rtf"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void benchGeneric(benchmark::State& state, int channels, int block) {
    const Model m = makeModel(channels);
    vesh::ParametricWaveNet net(m.config, m.weights, kRate);
    net.prepare(block);
    net.setKnobs(kKnobValues);
    net.prewarm();
    runSecond(state, net, block);
}

void benchFused(benchmark::State& state, int channels, int block) {
    if (!vesh::cpuHasAvx2Fma()) {
        state.SkipWithError("this CPU lacks AVX2/FMA");
        // After SkipWithError the loop body runs zero times. The return keeps the AVX2/FMA network
        // from being built on this CPU.
        for (auto _ : state) {
        }
        return;
    }
    const Model m = makeModel(channels);
    std::unique_ptr<vesh::FusedNet> net;
    // The channel count is a template argument, so the runtime value has to pick an instantiation.
    // The fallback to 8 mirrors makeModel, which keeps the weights matched to the network.
    if (channels == 3)
        net = std::make_unique<vesh::FusedA2Film<3>>(kKnobs, true, m.weights);
    else
        net = std::make_unique<vesh::FusedA2Film<8>>(kKnobs, true, m.weights);
    net->setMaxBlock(block);
    net->setKnobs(kKnobValues);
    net->prewarm();
    runSecond(state, *net, block);
}

// Registration and printRatios both build names here; the lookup depends on them being identical,
// for example "C3/block:64".
std::string caseName(int channels, int block) {
    return "C" + std::to_string(channels) + "/block:" + std::to_string(block);
}

void printRatios(const bench::CpuSecondsReporter& reporter, const std::vector<std::pair<int, int>>& cases) {
    std::printf("\n%-16s %12s %12s %14s\n", "case", "generic rtf", "fused rtf", "generic/fused");
    for (const auto& [channels, block] : cases) {
        const std::string name = caseName(channels, block);
        const double g = reporter.seconds("generic/" + name), f = reporter.seconds("fused/" + name);
        // A case needs both figures above zero to get a row, which also keeps the division below
        // valid.
        if (g <= 0.0 || f <= 0.0) continue;
        std::printf("%-16s %12.5f %12.5f %13.2fx\n", name.c_str(), g, f, g / f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::pair<int, int>> cases;
    for (int channels : {3, 8})
        for (int block : {32, 64, 512}) {
            cases.emplace_back(channels, block);
            benchmark::RegisterBenchmark(("generic/" + caseName(channels, block)).c_str(), benchGeneric, channels, block)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("fused/" + caseName(channels, block)).c_str(), benchFused, channels, block)
                ->Unit(benchmark::kMillisecond);
        }
    // The name must equal the counter key set in runSecond.
    bench::CpuSecondsReporter reporter("rtf");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter, cases);
    benchmark::Shutdown();
    return 0;
}
