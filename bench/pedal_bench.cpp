// CPU cost of the effect pedals at 48 kHz, stereo, 64-sample blocks, on a
// plucked phrase with pauses (see pedal_bench_harness.h). One iteration is
// one audio second, so the iteration time is the CPU time per audio second;
// worst_block_us is the slowest block against its 1333 us budget. The
// all-bands-off EQ row is the baseline: the framework's per-sample cost.

#include <memory>

#include "bench/pedal_bench_harness.h"
#include "dsp/gate/dsp_gate.h"
#include "dsp/pedals/eq_param_table.h"
#include "dsp/pedals/eq_pedal.h"
#include "dsp/pedals/pedal_effect.h"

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
