/*
 * Drives the delay pedal sample by sample, mostly with a ramp as input, so that each output value
 * tells which past sample was read. Parameters arrive normalised and turn into a target delay in
 * samples, either from the time knob or from the tempo and a note value. Before the first sample a
 * change acts at once; after it the current delay moves to the target through a crossfade. The
 * last tests run the pedal inside PedalEffect to check allocation and reset.
 */
#include "dsp/pedals/delay_pedal.h"

#include <algorithm>
#include <cmath>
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

constexpr double kRate = 48000.0;

// Indices: 0 sync, 1 note, 2 time, 3 feedback, 4 mix, 5 mod_rate, 6 mod_depth.
DelayPedal prepared(double rate, std::initializer_list<std::pair<int, float>> params, double bpm = 120.0) {
    // Parameters are set before prepare and the tempo after it, but no sample is processed, so the
    // returned pedal already stands at its target with no fade pending.
    DelayPedal p;
    for (const auto& [i, v] : params) p.setParam(i, v);
    p.prepare(rate);
    p.setTempo(bpm);
    return p;
}

// Six notes, 0 to 5, spread evenly over 0 to 1: index 4 becomes 0.8.
float noteValue(int index) { return static_cast<float>(index / 5.0); }
// The normalised time for a delay in ms.
float timeValue(double ms) { return static_cast<float>((ms - 20.0) / 1180.0); }

TEST(DelayPedal, EdgeCases) {
    struct Case {
        const char* name;
        double rate;
        bool sync;
        int note;
        float time;
        double bpm;
        double delay;
        // In these cases the smallest power of two above maxDelay: 144000 needs 262144, since
        // 131072 would be too short, and 150 needs 256.
        std::size_t ring;
        // Three seconds in samples at the case's rate.
        double maxDelay;
    };
    // Delays worked out by hand. Time 0.4 is 20 + 1180 × 0.4 = 492 ms, or 23616 samples at 48 kHz.
    // A beat at 120 bpm is 24000 samples, so 1/4T takes two thirds of it and 1/16T a sixth. At 15
    // bpm the beat lasts 4 s and is cut to 3 s, while 1 and 999 bpm leave the earlier 120 in
    // force. At 50 Hz, 20 ms would be a single sample, so the minimum of 2 applies.
    const Case cases[] = {
        {"48 kHz ring", kRate, false, 4, 0.4f, 120.0, 23616.0, 262144, 144000.0},
        {"96 kHz ring", 96000.0, false, 4, 0.4f, 120.0, 47232.0, 524288, 288000.0},
        {"sync 1/4 at 120 bpm", kRate, true, 4, 0.4f, 120.0, 24000.0, 262144, 144000.0},
        {"sync 1/4T", kRate, true, 5, 0.4f, 120.0, 16000.0, 262144, 144000.0},
        {"sync 1/16T", kRate, true, 0, 0.4f, 120.0, 4000.0, 262144, 144000.0},
        {"sync 1/8 at 90 bpm", kRate, true, 3, 0.4f, 90.0, 16000.0, 262144, 144000.0},
        {"30 bpm 1/4 is 2 s", kRate, true, 4, 0.4f, 30.0, 96000.0, 262144, 144000.0},
        {"20 bpm 1/4 is the 3 s limit", kRate, true, 4, 0.4f, 20.0, 144000.0, 262144, 144000.0},
        {"15 bpm 1/4 stops at 3 s", kRate, true, 4, 0.4f, 15.0, 144000.0, 262144, 144000.0},
        {"1 bpm is ignored", kRate, true, 4, 0.4f, 1.0, 24000.0, 262144, 144000.0},
        {"999 bpm is ignored", kRate, true, 4, 0.4f, 999.0, 24000.0, 262144, 144000.0},
        {"time 0 is 20 ms", kRate, false, 4, 0.0f, 120.0, 960.0, 262144, 144000.0},
        {"time 1 is 1.2 s", kRate, false, 4, 1.0f, 120.0, 57600.0, 262144, 144000.0},
        {"never fewer than 2 samples", 50.0, false, 4, 0.0f, 120.0, 2.0, 256, 150.0},
    };
    for (const auto& c : cases) {
        auto p = prepared(c.rate, {{0, c.sync ? 1.0f : 0.0f}, {1, noteValue(c.note)}, {2, c.time}}, c.bpm);
        // The exact comparison relies on a delay rounded to whole samples: 0.4f is slightly more
        // than 0.4 and would otherwise give a little over 23616.
        EXPECT_EQ(p.targetDelay(), c.delay) << c.name;
        EXPECT_EQ(p.currentDelay(), c.delay) << c.name;
        EXPECT_EQ(p.ringSize(), c.ring) << c.name;
        EXPECT_EQ(p.maxDelay(), c.maxDelay) << c.name;
    }
    auto p = prepared(kRate, {{0, 1.0f}});
    p.setTempo(1.0);
    p.setTempo(999.0);
    // NaN fails every comparison, so a range check written the wrong way round would let it in.
    p.setTempo(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.tempoBpm(), 120.0);
    // 50 ms at 48 kHz.
    EXPECT_EQ(p.crossfadeLength(), 2400);
}

TEST(DelayPedal, DescriptorDefaultsMapToThePedalDefaults) {
    DelayPedal p;
    p.setParam(2, 0.4f);
    p.setParam(3, 0.35f);
    p.setParam(5, 0.15f);
    p.setParam(1, 0.8f);
    // The tolerance covers the float parameter; the fresh pedal below never went through setParam
    // and holds exactly 492.
    EXPECT_NEAR(p.timeMs(), 492.0, 1e-4);
    EXPECT_NEAR(p.feedback(), 0.308, 1e-7);
    EXPECT_NEAR(p.modRateHz(), 0.9425, 1e-6);
    EXPECT_EQ(p.note(), 4);
    EXPECT_EQ(kDelayNoteBeats[p.note()], 1.0);
    DelayPedal fresh;
    EXPECT_EQ(fresh.timeMs(), 492.0);
    EXPECT_EQ(fresh.note(), 4);
}

// A ramp makes every tap readable: the input of d samples ago is n - d.
double ramp(int i) { return static_cast<double>(i); }

TEST(DelayPedal, DepthZeroDelaysByExactlyTheIntegerDelay) {
    auto p = prepared(kRate, {{2, timeValue(100.0)}, {3, 0.0f}, {4, 1.0f}, {6, 0.0f}});
    ASSERT_EQ(p.targetDelay(), 4800.0);
    const auto y = render(p, 12000, ramp);
    // Until 4800 samples have gone in, the tap reads the empty line.
    for (int n = 0; n < 4800; ++n) ASSERT_EQ(y[static_cast<std::size_t>(n)], 0.0) << n;
    for (int n = 4800; n < 12000; ++n) ASSERT_EQ(y[static_cast<std::size_t>(n)], n - 4800.0) << n;
}

TEST(DelayPedal, ModulatedReadIsExactOnARamp) {
    // Cubic Lagrange interpolation reproduces a ramp exactly, so the output
    // is n - (d + o) with o the LFO offset of that sample.
    auto p = prepared(kRate, {{2, timeValue(50.0)}, {3, 0.0f}, {4, 1.0f}, {5, 1.0f}, {6, 0.25f}});
    const double d = p.targetDelay();
    // Depth 0.25 is expected to swing the tap by 2 ms, which is 96 samples to either side.
    const double depthSamples = 2.0 * 0.001 * kRate;
    // Rate 1 stands for 6 Hz, so one LFO cycle takes 8000 samples.
    const double increment = 2.0 * std::numbers::pi * 6.0 / kRate;
    const auto y = render(p, 20000, ramp);
    // A second LFO run in step with the pedal's. The offset is taken before the phase advances, so
    // the first sample uses phase 0; the other order would be one sample off throughout.
    double phase = 0.0;
    for (int n = 0; n < 20000; ++n) {
        const double o = depthSamples * std::sin(phase);
        phase += increment;
        if (phase > 2.0 * std::numbers::pi) phase -= 2.0 * std::numbers::pi;
        // The tap reaches back at most 2400 + 96 samples, so from 3000 on it reads nothing but the
        // ramp. The phase above still has to advance for the skipped samples.
        if (n < 3000) continue;
        ASSERT_NEAR(y[static_cast<std::size_t>(n)], n - (d + o), 1e-6) << n;
    }
}

TEST(DelayPedal, ADelayChangeCrossfadesAlongASmoothStep) {
    auto p = prepared(kRate, {{2, timeValue(100.0)}, {3, 0.0f}, {4, 1.0f}});
    // Starts the pedal, so that the next change fades, and fills the line far enough for the new
    // tap: at sample 10000 it reads 400, not the silence before the ramp.
    render(p, 10000, ramp);
    p.setParam(2, timeValue(200.0));
    EXPECT_EQ(p.targetDelay(), 9600.0);
    // During the fade the current delay stays at the old value; it takes the new one only with the
    // last step.
    EXPECT_EQ(p.currentDelay(), 4800.0);
    for (int k = 1; k <= 2400; ++k) {
        const int n = 10000 + k - 1;
        const double t = k / 2400.0;
        // Both taps weighted by t²(3 - 2t). At k = 1200 the weight is one half, so sample 11199
        // gives 11199 - 7200 = 3999.
        const double expected = (n - 4800.0) + ((n - 9600.0) - (n - 4800.0)) * t * t * (3.0 - 2.0 * t);
        ASSERT_NEAR(p.processSample(ramp(n)), expected, 1e-6) << k;
    }
    EXPECT_EQ(p.currentDelay(), 9600.0);
    EXPECT_EQ(p.processSample(ramp(12400)), 12400.0 - 9600.0);
}

TEST(DelayPedal, ChangesBeforeTheFirstSampleActAtOnce) {
    auto p = prepared(kRate, {{3, 0.0f}, {4, 0.0f}});
    p.setParam(2, timeValue(100.0));
    p.setParam(4, 1.0f);
    EXPECT_EQ(p.currentDelay(), 4800.0);
    // No glide on the mix: fully wet (silent line) from the first sample.
    EXPECT_EQ(p.processSample(1.0), 0.0);
}

TEST(DelayPedal, NanEmptiesTheLine) {
    auto p = prepared(kRate, {{2, timeValue(20.0)}, {3, 0.9f}, {4, 1.0f}});
    render(p, 5000, [](int i) { return std::sin(0.01 * i); });
    EXPECT_EQ(p.processSample(std::numeric_limits<double>::quiet_NaN()), 0.0);
    // With feedback 0.9, anything left in the line would come round again. One second covers fifty
    // passes of the 960-sample delay.
    const auto y = render(p, 48000, [](int) { return 0.0; });
    for (double v : y) ASSERT_EQ(v, 0.0);
}

TEST(DelayPedal, FullFeedbackOnAConstantSettlesAtTheInput) {
    auto p = prepared(kRate, {{2, timeValue(20.0)}, {3, 1.0f}, {4, 1.0f}});
    // Ten seconds are 500 passes of the loop. A loop that merely added its feedback to the input
    // would settle above 0.5.
    const auto y = render(p, 48000 * 10, [](int) { return 0.5; });
    EXPECT_NEAR(y.back(), 0.5, 1e-3);
}

TEST(DelayPedal, ComesBackFromABypassWithoutOldEchoes) {
    auto p = prepared(kRate, {{2, timeValue(20.0)}, {3, 0.5f}, {4, 1.0f}});
    // An impulse before the bypass and one while bypassed: neither may echo
    // after the pedal is switched back on.
    render(p, 1, [](int) { return 1.0; });
    render(p, 100, [](int) { return 0.0; });
    p.setBypass(true);
    render(p, 2000, [](int) { return 0.0; });
    render(p, 1, [](int) { return 1.0; });
    // Takes the second impulse 400 samples past its first echo. In a line that had kept running,
    // its second echo would come 560 samples after the switch back, well inside the 4000 samples
    // checked.
    render(p, 959 + 400, [](int) { return 0.0; });
    p.setBypass(false);
    const auto y = render(p, 4000, [](int) { return 0.0; });
    for (double v : y) ASSERT_EQ(v, 0.0);
}

TEST(DelayPedal, ProcessAllocatesNothing) {
    vesh::dsp::PedalEffect<DelayPedal> fx("delay", "Delay", vesh::dsp::kDelayParams, 7);
    fx.setParam(0, 1.0f);
    fx.setParam(6, 0.5f);
    std::vector<float> l(64, 0.3f), r(64, -0.3f);
    const long n = vesh::test::countAllocations([&] {
        for (int b = 0; b < 50; ++b) {
            // Turns all seven knobs in rotation between blocks, so that delay changes and fades
            // happen while allocations are counted. The buffers and the effect are created outside
            // the count.
            fx.setParam(b % 7, 0.6f);
            fx.setTempo(100.0 + b);
            fx.process(l.data(), r.data(), 64);
        }
    });
    EXPECT_EQ(n, 0);
}

TEST(DelayPedal, EffectResetLeavesNoEcho) {
    vesh::dsp::PedalEffect<DelayPedal> fx("delay", "Delay", vesh::dsp::kDelayParams, 7);
    fx.setParam(2, 0.0f);
    fx.setParam(3, 0.9f);
    fx.setParam(4, 1.0f);
    std::vector<float> l(4096, 0.5f), r(4096, 0.5f);
    // More than four delays of 960 samples, so the line is full of signal when it is reset.
    fx.process(l.data(), r.data(), 4096);
    fx.reset();
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    fx.process(l.data(), r.data(), 4096);
    for (float v : l) ASSERT_EQ(v, 0.0f);
    for (float v : r) ASSERT_EQ(v, 0.0f);
    // Reset clears the sound but keeps the knobs: time 0 is still 20 ms.
    EXPECT_EQ(fx.leftPedal().targetDelay(), 960.0);
}

TEST(DelayPedal, UnpreparedPassesTheSignal) {
    DelayPedal p;
    EXPECT_EQ(p.processSample(0.25), 0.25);
}

}  // namespace
