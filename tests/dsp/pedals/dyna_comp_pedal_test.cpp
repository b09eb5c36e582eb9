/*
 * Checks the compressor pedal both by ear level, through the amplitude of a rendered tone, and
 * from inside, through the state that circuit() exposes. The signal meets an input filter, a gain
 * steered by an envelope, and an output section whose knob sets the level and also shifts the
 * corner of the coupling high-pass. Knob changes take effect at once until the first sample has
 * been processed and glide from then on. Expected filter coefficients are worked out by hand for
 * 48 kHz.
 */
#include "dsp/pedals/dyna_comp_pedal.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/effects/effect_tables.h"
#include "dsp/pedals/pedal_effect.h"
#include "tests/dsp/pedals/pedal_signals.h"
#include "tests/support/alloc_counter.h"

namespace {

using vesh::test::render;
using vesh::test::sine;
using vesh::test::toneAmplitude;

constexpr double kRate = 48000.0;

// Index 0 is the sensitivity and 1 the output. Both are set before prepare, so the circuit starts
// on them without a glide.
DynaCompPedal prepared(float sensitivity, float output) {
    DynaCompPedal p;
    p.setParam(0, sensitivity);
    p.setParam(1, output);
    p.prepare(kRate);
    return p;
}

TEST(DynaCompPedal, FilterCornersFollowTheComponents) {
    const auto p = prepared(0.5f, 0.5f);
    const DynaCompCircuit& c = *p.circuit();
    // An RC low-pass through the bilinear transform: k = 2 × rate × R × C, b0 = 1 / (1 + k) and a1
    // = (1 - k) / (1 + k). A corner of 1061 Hz means RC = 0.15 ms, hence k = 14.4; the output
    // filter has 4.7 µs and k = 0.4512.
    EXPECT_DOUBLE_EQ(c.inputFilter.b0, 1.0 / 15.4);
    EXPECT_DOUBLE_EQ(c.inputFilter.a1, (1.0 - 14.4) / 15.4);
    EXPECT_DOUBLE_EQ(c.outputFilter.b0, 1.0 / 1.4512);
    EXPECT_NEAR(1.0 / (2.0 * std::numbers::pi * c.inputFilter.r * c.inputFilter.c), 1061.0, 0.1);
    EXPECT_NEAR(1.0 / (2.0 * std::numbers::pi * c.outputFilter.r * c.outputFilter.c), 33863.0, 1.0);
    struct Case {
        float output;
        double cornerHz;
    };
    // The corner falls linearly with the knob, 310 - 258 × output: halfway that is 181 Hz.
    for (const auto& k : {Case{0.0f, 310.0}, Case{0.5f, 181.0}, Case{1.0f, 52.0}}) {
        const auto q = prepared(0.5f, k.output);
        const double kk = std::numbers::pi * k.cornerHz / kRate;
        EXPECT_DOUBLE_EQ(q.circuit()->coupling.b0, 1.0 / (1.0 + kk)) << k.output;
        EXPECT_DOUBLE_EQ(q.circuit()->coupling.a1, (kk - 1.0) / (kk + 1.0)) << k.output;
    }
}

// |H| of the coupling section y = b0 (x - x1) - a1 y1 at freq.
double couplingGain(double output, double freq) {
    const double k = std::numbers::pi * (310.0 - 258.0 * output) / kRate;
    const double b0 = 1.0 / (1.0 + k), a1 = (k - 1.0) / (k + 1.0);
    const auto z1 = std::polar(1.0, -2.0 * std::numbers::pi * freq / kRate);
    return std::abs(b0 * (1.0 - z1) / (1.0 + a1 * z1));
}

TEST(DynaCompPedal, LevelEdgeCases) {
    struct Case {
        const char* name;
        float sensitivity, output;
        double amplitude;
        double expectedRatioToHalfOutput;  // small-signal level against output 0.5
    };
    // The knob doubles the level, but it also moves the coupling corner from 181 to 52 Hz, which
    // lifts 1 kHz slightly. The expected ratio is therefore about 2.03 instead of 2.
    const double twiceCorrected = 2.0 * couplingGain(1.0, 1000.0) / couplingGain(0.5, 1000.0);
    const Case cases[] = {
        {"output 0 is silence", 0.0f, 0.0f, 1e-3, 0.0},
        {"output 0.5 is the reference", 0.0f, 0.5f, 1e-3, 1.0},
        {"output 1 doubles the level", 0.0f, 1.0f, 1e-3, twiceCorrected},
        {"sensitivity 0 is linear at 10x the level", 0.0f, 0.5f, 1e-2, 10.0},
    };
    // Each call builds a fresh pedal, so neither envelope nor filter state carries over from one
    // measurement to the next.
    auto level = [](float s, float o, double a) {
        auto p = prepared(s, o);
        const auto y = render(p, 48000, [&](int i) { return sine(i, 1000.0, kRate, a); });
        return toneAmplitude(y, 1000.0, kRate, 24000);
    };
    const double reference = level(0.0f, 0.5f, 1e-3);
    // Guards the divisions below; a silent reference would make the ratios meaningless.
    ASSERT_GT(reference, 0.0);
    for (const auto& c : cases) {
        EXPECT_NEAR(level(c.sensitivity, c.output, c.amplitude) / reference, c.expectedRatioToHalfOutput, 1e-3) << c.name;
    }
    // With full sensitivity the same tenfold step is compressed.
    EXPECT_LT(level(1.0f, 0.5f, 0.3) / level(1.0f, 0.5f, 0.03), 5.0);
}

TEST(DynaCompPedal, ANoteAfterSilenceMeetsFullGainThenFallsWithinMilliseconds) {
    auto p = prepared(0.8f, 0.5f);
    // Ten seconds of silence let the envelope gain recover to almost 1.
    render(p, 48000 * 10, [](int) { return 0.0; });
    // The gain is 1 + 9 × sensitivity × envGain, 8.2 here when fully recovered. The tolerance of
    // 0.01 lets envGain fall short by no more than about 0.0014.
    const double startGain = 1.0 + 9.0 * 0.8 * p.circuit()->envGain;
    EXPECT_NEAR(startGain, 1.0 + 9.0 * 0.8, 0.01);
    // 240 samples are 5 ms, little more than one period of 220 Hz.
    render(p, 240, [](int i) { return sine(i, 220.0, kRate, 0.5); });
    EXPECT_LT(p.circuit()->envGain, 0.5);
}

TEST(DynaCompPedal, DcDecaysToZero) {
    auto p = prepared(0.5f, 1.0f);
    // A constant input has to die away in the coupling high-pass, even with the output knob fully
    // up.
    const auto y = render(p, 48000 * 2, [](int) { return 0.2; });
    EXPECT_LT(std::fabs(y.back()), 1e-6);
}

TEST(DynaCompPedal, StoresTheRawValueButDrivesTheClampedOne) {
    DynaCompPedal p;
    p.prepare(kRate);
    // No sample has been processed yet, so the smoothed value jumps straight to the clamped
    // target.
    p.setParam(1, 2.0f);
    EXPECT_EQ(p.output(), 2.0f);
    EXPECT_EQ(p.circuit()->outTarget, 1.0f);
    EXPECT_EQ(p.circuit()->outSmoothed, 1.0);
    // Prepare applies the stored value again, clamped.
    p.prepare(44100.0);
    EXPECT_EQ(p.circuit()->outSmoothed, 1.0);
}

TEST(DynaCompPedal, KnobsGlideOnceStarted) {
    auto p = prepared(0.5f, 0.5f);
    // Marks the circuit as started. Without this sample the next change would take effect at once
    // and there would be no glide to observe.
    p.processSample(0.0);
    p.setParam(1, 1.0f);
    p.processSample(0.0);
    const double after = p.circuit()->outSmoothed;
    EXPECT_GT(after, 0.5);
    // One sample covers less than a fiftieth of the way from 0.5 to 1.
    EXPECT_LT(after, 0.51);
    // The coupling corner follows the glided value.
    EXPECT_DOUBLE_EQ(p.circuit()->coupling.b0, 1.0 / (1.0 + std::numbers::pi * (310.0 - 258.0 * after) / kRate));
}

TEST(DynaCompPedal, NonFiniteInputClearsTheStateAndGivesZero) {
    auto p = prepared(0.5f, 0.5f);
    // Fills the filters and moves the envelope, so that the clearing below has something to clear.
    render(p, 1000, [](int i) { return sine(i, 440.0, kRate, 0.5); });
    EXPECT_EQ(p.processSample(std::numeric_limits<double>::quiet_NaN()), 0.0);
    // Cleared to 0.5, then one step of recovery on the zero put in its place.
    EXPECT_NEAR(p.circuit()->envGain, 0.5, 1e-4);
    EXPECT_EQ(p.circuit()->inputFilter.y1, 0.0);
    EXPECT_EQ(p.circuit()->coupling.y1, 0.0);
    EXPECT_EQ(p.processSample(std::numeric_limits<double>::infinity()), 0.0);
    // The pedal must go on working after bad input, with no NaN left circulating in a filter.
    EXPECT_TRUE(std::isfinite(p.processSample(0.1)));
}

TEST(DynaCompPedal, EffectProcessAllocatesNothingAndResetLeavesNoState) {
    vesh::dsp::PedalEffect<DynaCompPedal> fx("compressor", "Compressor", vesh::dsp::kCompressorParams, 2);
    std::vector<float> l(64, 0.3f), r(64, -0.3f);
    const long n = vesh::test::countAllocations([&] {
        for (int b = 0; b < 50; ++b) {
            fx.setParam(b % 2, 0.6f);
            fx.process(l.data(), r.data(), 64);
        }
    });
    EXPECT_EQ(n, 0);
    fx.reset();
    // Reset restores the envelope's starting value and the not-started state, so the next knob
    // change acts at once again.
    EXPECT_EQ(fx.leftPedal().circuit()->envGain, 0.5);
    EXPECT_FALSE(fx.leftPedal().circuit()->started);
    // The loop above left both knobs at 0.6, and reset keeps them, with the smoothed value placed
    // on the target.
    EXPECT_EQ(fx.leftPedal().circuit()->outSmoothed, 0.6f);
}

TEST(DynaCompPedal, UnpreparedPassesTheSignal) {
    DynaCompPedal p;
    EXPECT_EQ(p.processSample(0.25), 0.25);
}

}  // namespace
