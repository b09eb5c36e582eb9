// CPU cost of the effect pedals at 48 kHz, stereo, 64-sample blocks, on a
// plucked phrase with pauses (see pedal_bench_harness.h). One iteration is
// one audio second, so the iteration time is the CPU time per audio second;
// worst_block_us is the slowest block against its 1333 us budget. The
// all-bands-off EQ row is the baseline: the framework's per-sample cost.

#include <memory>

#include "bench/pedal_bench_harness.h"
#include "dsp/gate/dsp_gate.h"
#include "dsp/pedals/delay_pedal.h"
#include "dsp/pedals/dyna_comp_pedal.h"
#include "dsp/pedals/electric_mistress_pedal.h"
#include "dsp/pedals/eq_param_table.h"
#include "dsp/pedals/eq_pedal.h"
#include "dsp/pedals/noise_gate_pedal.h"
#include "dsp/pedals/pedal_effect.h"
#include "dsp/pedals/phaser_pedal.h"

namespace {

using vesh::dsp::Effect;
using vesh::dsp::PedalEffect;
using Eq = vesh::dsp::detail::EqPedal<8>;

std::unique_ptr<Effect> makeEq(bool allBands) {
    const auto& table = vesh::dsp::detail::eqParamTable();
    auto fx = std::make_unique<PedalEffect<Eq>>("eq", "Parametric EQ", table.params, vesh::dsp::detail::kEqParamCount);
    if (allBands) {
        // Eight "Low Cut"/"High Cut"/"Notch" bands at "96 dB/oct": 8 x 8
        // sections, the most the EQ can run.
        const float types[8] = {3.0f / 8, 4.0f / 8, 5.0f / 8, 3.0f / 8, 4.0f / 8, 5.0f / 8, 3.0f / 8, 4.0f / 8};
        for (int b = 0; b < 8; ++b) {
            fx->setParam(b * 6 + 0, 1.0f);
            fx->setParam(b * 6 + 1, types[b]);
            fx->setParam(b * 6 + 2, 0.1f + 0.1f * b);
            fx->setParam(b * 6 + 5, 1.0f);
        }
    }
    return fx;
}

// A pedal at the defaults its descriptors will give it, then the row's
// settings as (index, value) pairs.
template <class T>
std::unique_ptr<Effect> makePedal(const char* id, std::initializer_list<float> defaults,
                                  std::initializer_list<std::pair<int, float>> settings = {}, double bpm = 120.0) {
    auto fx = std::make_unique<PedalEffect<T>>(id, id, vesh::bench::defaultsTable(defaults), static_cast<int>(defaults.size()));
    for (const auto& [index, value] : settings) fx->setParam(index, value);
    fx->setTempo(bpm);
    return fx;
}

constexpr std::initializer_list<float> kDelayDefaults = {0.0f, 0.8f, 0.4f, 0.35f, 0.3f, 0.15f, 0.0f};

void BM_DspGate(benchmark::State& state) {
    OlvarenVesh::DspGate gate;
    gate.setParams(true, -50.0f, 100.0f);
    gate.prepare(vesh::bench::kBenchRate, vesh::bench::kBenchBlock);
    // The gate is mono: it runs once on the signal before the effects.
    vesh::bench::runBlocks(state, vesh::bench::kBenchRate, vesh::bench::kBenchBlock, false,
                           [&](float* l, float*, int n) { gate.process(l, n); });
}

}  // namespace

int main(int argc, char** argv) {
    vesh::bench::registerEffect("eq/all_bands_off", [] { return makeEq(false); });
    vesh::bench::registerEffect("eq/8_bands_96dB_oct", [] { return makeEq(true); });
    benchmark::RegisterBenchmark("dsp_gate/mono_on", BM_DspGate)->Unit(benchmark::kMillisecond);
    using vesh::bench::registerEffect;
    registerEffect("compressor/defaults", [] { return makePedal<DynaCompPedal>("compressor", {0.5f, 0.5f}); });
    registerEffect("phaser/defaults", [] { return makePedal<PhaserPedal>("phaser", {0.5f, 0.5f}); });
    registerEffect("flanger/defaults", [] { return makePedal<ElectricMistressPedal>("flanger", {0.5f, 0.5f, 0.5f, 0.0f, 0.5f}); });
    // Colour 1.02: the loop above unity, so the soft compression runs.
    registerEffect("flanger/color_1.02",
                   [] { return makePedal<ElectricMistressPedal>("flanger", {0.5f, 0.5f, 0.5f, 0.0f, 0.5f}, {{2, 1.0f}}); });
    registerEffect("noise_gate/defaults", [] { return makePedal<vesh::dsp::detail::NoiseGatePedal>("noise_gate", {0.0f}); });
    registerEffect("delay/defaults", [] { return makePedal<DelayPedal>("delay", kDelayDefaults); });
    // The 3 s limit (sync, 20 bpm, "1/4") with modulation: the interpolated
    // read on the longest line.
    registerEffect("delay/3s_sync_20bpm_mod", [] {
        return makePedal<DelayPedal>("delay", kDelayDefaults, {{0, 1.0f}, {1, 0.8f}, {6, 0.5f}}, 20.0);
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
