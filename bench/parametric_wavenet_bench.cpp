// Real-time factor of the parametric WaveNet (generic graph) at 48 kHz on the
// amp models' 23-layer topology, 3 and 8 channels, 4 knobs with FiLM, for
// constant knobs and for a knob ramp in every block. The NAM core's plain
// WaveNet on the same topology without knobs runs as the baseline.
//
// rtf = processing time / audio time (below 1 is faster than real time).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/model/parametric_wavenet.h"
#include "sdk/nam/dsp.h"
#include "sdk/nam/model_factory.h"
#include "tools/amp_model_maker/amp_model_maker.h"

namespace {

using vesh::ampmodel::Topology;

constexpr double kRate = 48000.0;

// Callers replay one block of this, and 64 samples hold only about 0.15 of a 110 Hz cycle, so the
// signal jumps at each block boundary.
std::vector<float> guitarLike(int n) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(0.3 * std::sin(2 * M_PI * 110 * i / kRate) +
                                                       0.05 * std::sin(2 * M_PI * 1733 * i / kRate));
    return x;
}

// Call after the timed loop, when the iteration count is final. The rate flag divides audio
// seconds by CPU time and the invert flag flips it: 1000 blocks of 64 are 1.333 s of audio, so
// 0.04 s of CPU gives 0.03.
void setRtf(benchmark::State& state, int block) {
    const double audioSeconds = static_cast<double>(state.iterations()) * block / kRate;
    state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * block);
}

void parametric(benchmark::State& state, Topology topology, bool ramp) {
    const int block = static_cast<int>(state.range(0));
    float scale = 1.0f;
    // Kept as its own statement because makeWeights writes scale and makeConfig reads it; nested
    // in one call's arguments, their order would not be guaranteed.
    const auto weights = vesh::ampmodel::makeWeights(topology, 4, true, 1, &scale);
    vesh::ParametricWaveNet net(vesh::ampmodel::makeConfig(topology, 4, true, scale), weights, kRate);
    net.prepare(block);
    // Both arrays need four entries, matching the knob count given to makeWeights and makeConfig.
    const float a[] = {0.2f, 0.5f, 0.7f, 0.4f};
    const float b[] = {0.8f, 0.3f, 0.1f, 0.6f};
    net.setKnobs(a);
    net.prewarm();
    const std::vector<float> in = guitarLike(block);
    std::vector<float> out(static_cast<size_t>(block));
    // The network starts at a, so the first ramp goes to b and the next one back to a. Without the
    // alternation, later ramps would start at their own target and nothing would move.
    bool toB = true;
    for (auto _ : state) {
        if (ramp) {
            net.processKnobRamp(in.data(), out.data(), block, toB ? b : a);
            toB = !toB;
        } else {
            net.process(in.data(), out.data(), block);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setRtf(state, block);
}

// Sets only the id and topology in the recipe and leaves its other fields at their defaults. The
// signal and block sizes equal those of the parametric rows, so the rtf values compare directly.
void plainBaseline(benchmark::State& state, Topology topology) {
    const int block = static_cast<int>(state.range(0));
    vesh::ampmodel::ModelSpec recipe;
    recipe.channelId = "bench";
    recipe.topology = topology;
    auto dsp = nam::createDsp(vesh::ampmodel::makeModelDocument(recipe));
    // Set before reset, the call this option governs, so that it applies to the reset below.
    dsp->setPrewarmOnReset(true);
    dsp->reset(kRate, block);
    std::vector<float> in = guitarLike(block), out(static_cast<size_t>(block));
    // process takes one pointer per channel, so each mono buffer is wrapped in a one-element
    // array.
    float* ins[] = {in.data()};
    float* outs[] = {out.data()};
    for (auto _ : state) {
        dsp->process(ins, outs, block);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setRtf(state, block);
}

// BENCHMARK registers functions that take only the state, so these wrappers fix the topology and
// ramp choice; their names become the row labels.
void BM_Parametric3ch_Constant(benchmark::State& s) { parametric(s, Topology::Fused3, false); }
void BM_Parametric3ch_Ramp(benchmark::State& s) { parametric(s, Topology::Fused3, true); }
void BM_Parametric8ch_Constant(benchmark::State& s) { parametric(s, Topology::Fused8, false); }
void BM_Parametric8ch_Ramp(benchmark::State& s) { parametric(s, Topology::Fused8, true); }
void BM_PlainWaveNet3ch_NoKnobs(benchmark::State& s) { plainBaseline(s, Topology::Fused3); }
void BM_PlainWaveNet8ch_NoKnobs(benchmark::State& s) { plainBaseline(s, Topology::Fused8); }

}  // namespace

// Each Arg adds a row and arrives as state.range(0), the block size in samples.
BENCHMARK(BM_Parametric3ch_Constant)->Arg(64)->Arg(512);
BENCHMARK(BM_Parametric3ch_Ramp)->Arg(64)->Arg(512);
BENCHMARK(BM_Parametric8ch_Constant)->Arg(64)->Arg(512);
BENCHMARK(BM_Parametric8ch_Ramp)->Arg(64)->Arg(512);
BENCHMARK(BM_PlainWaveNet3ch_NoKnobs)->Arg(64)->Arg(512);
BENCHMARK(BM_PlainWaveNet8ch_NoKnobs)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
