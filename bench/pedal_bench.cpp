// CPU cost of the effect pedals at 48 kHz, stereo, 64-sample blocks, on a
// plucked phrase with pauses (see pedal_bench_harness.h). One iteration is
// one audio second, so the iteration time is the CPU time per audio second;
// worst_block_us is the slowest block against its 1333 us budget. The
// all-bands-off EQ row is the baseline: the framework's per-sample cost.
// The fx_slot rows run the seven FX slot types as the processor drives them,
// with still and with moving knobs. The bypassed/ rows run each pedal
// bypassed, the playing/ rows the same pedal at the same settings; a
// bypassed pedal sleeps once its fade-out is over, and the table printed at
// the end gives each bypassed row's CPU as a share of its playing row
// (target at most 10 %).

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include "bench/bench_support.h"
#include "bench/pedal_bench_harness.h"
#include "dsp/effects/make_pedal_effect.h"
#include "dsp/gate/dsp_gate.h"
#include "plugin/fx/fx_effect.h"
#include "plugin/fx/fx_types.h"

namespace {

using vesh::dsp::Effect;

// A pedal of the factory at its descriptor defaults, then the row's settings
// as (index, value) pairs.
std::unique_ptr<Effect> makePedal(const char* id, std::initializer_list<std::pair<int, float>> settings = {},
                                  double bpm = 120.0, bool bypassed = false) {
    auto fx = vesh::dsp::makePedalEffect(id);
    for (const auto& [index, value] : settings) fx->setParam(index, value);
    fx->setTempo(bpm);
    fx->setBypass(bypassed);
    return fx;
}

std::unique_ptr<Effect> makeEq(bool allBands) {
    auto fx = vesh::dsp::makePedalEffect("eq");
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

// An FX slot of one type as the processor drives it: prepared for the block,
// stereo, on notes that ring into each other (no silence to sleep on). With moving knobs every block sets all six knobs on slow sweeps of
// their own phase (the delay's time crossfades, the hall changes mode).
void BM_FxSlot(benchmark::State& state, int type, bool movingKnobs) {
    auto slot = OlvarenVesh::makeFxSlot(type);
    slot->prepare(vesh::bench::kBenchRate, vesh::bench::kBenchBlock);
    long block = 0;
    vesh::bench::runBlocks(state, vesh::bench::kBenchRate, vesh::bench::kBenchBlock, true, [&](float* l, float* r, int n) {
        if (movingKnobs) {
            const double t = static_cast<double>(block++) * n / vesh::bench::kBenchRate;
            for (int k = 0; k < OlvarenVesh::kFxKnobs; ++k)
                slot->setKnob(k, static_cast<float>(0.5 + 0.45 * std::sin(2.0 * std::numbers::pi * (0.7 * t + k / 6.0))));
        }
        slot->process(l, r, n);
    }, true);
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
    using vesh::bench::registerEffect;
    registerEffect("eq/all_bands_off", [] { return makeEq(false); });
    registerEffect("eq/8_bands_96dB_oct", [] { return makeEq(true); });
    benchmark::RegisterBenchmark("dsp_gate/mono_on", BM_DspGate)->Unit(benchmark::kMillisecond);
    registerEffect("compressor/defaults", [] { return makePedal("compressor"); });
    registerEffect("phaser/defaults", [] { return makePedal("phaser"); });
    registerEffect("flanger/defaults", [] { return makePedal("flanger"); });
    // Colour 1.02: the loop above unity, so the soft compression runs.
    registerEffect("flanger/color_1.02", [] { return makePedal("flanger", {{2, 1.0f}}); });
    registerEffect("noise_gate/defaults", [] { return makePedal("noise_gate"); });
    registerEffect("delay/defaults", [] { return makePedal("delay"); });
    // The 3 s limit (sync, 20 bpm, "1/4") with modulation: the interpolated
    // read on the longest line.
    registerEffect("delay/3s_sync_20bpm_mod", [] { return makePedal("delay", {{0, 1.0f}, {1, 0.8f}, {6, 0.5f}}, 20.0); });
    // The EQ at its defaults has every band off and does nothing: the pair
    // runs it with all eight bands on instead.
    static constexpr const char* kIds[] = {"noise_gate", "compressor", "delay", "spring_reverb", "hall_reverb", "flanger", "phaser", "eq"};
    for (const char* id : kIds) {
        const bool eq = std::string(id) == "eq";
        registerEffect(std::string("playing/") + id, [id, eq] { return eq ? makeEq(true) : makePedal(id); });
        registerEffect(std::string("bypassed/") + id, [id, eq] {
            auto fx = eq ? makeEq(true) : makePedal(id);
            fx->setBypass(true);
            return fx;
        });
    }
    for (int type = 1; type <= 7; ++type) {
        const std::string name = std::string("fx_slot/") + std::to_string(type) + "_" + OlvarenVesh::fxTypeEffectId(type);
        benchmark::RegisterBenchmark(name.c_str(), BM_FxSlot, type, false)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/knobs_moving").c_str(), BM_FxSlot, type, true)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::CpuSecondsReporter reporter("cpu_s_per_audio_s");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nbypassed CPU as a share of playing (target at most 10 %%):\n");
    for (const char* id : kIds) {
        const double playing = reporter.seconds(std::string("playing/") + id);
        const double bypassed = reporter.seconds(std::string("bypassed/") + id);
        if (playing > 0.0 && bypassed > 0.0) std::printf("  %-14s %6.2f %%\n", id, 100.0 * bypassed / playing);
    }
    benchmark::Shutdown();
    return 0;
}
