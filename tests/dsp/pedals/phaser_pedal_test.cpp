/*
 * Drives a phaser pedal sample by sample and compares it with values worked out separately in the
 * tests. Pedals mostly come from prepared(), which sets speed and depth before prepare, so the
 * smoothed feedback starts on its target and a test that wants a glide must first run a sample.
 * Internal state is read through core(). The last test goes through the two-channel effect wrapper
 * instead, feeding it blocks.
 */
#include "dsp/pedals/phaser_pedal.h"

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

PhaserPedal prepared(float speed, float depth) {
    PhaserPedal p;
    p.setParam(0, speed);
    p.setParam(1, depth);
    p.prepare(kRate);
    return p;
}

TEST(PhaserPedal, ParameterEdgeCases) {
    struct Case {
        float speed, depth;
        double rateHz, feedback;
    };
    // Speed maps to 0.6 * 10^speed Hz, so 0.5 gives 0.6 * sqrt(10) = 1.897, and depth to 0.85 *
    // depth. Values outside 0 to 1 are clamped and NaN counts as 0.
    const Case cases[] = {
        {0.0f, 0.0f, 0.6, 0.0},
        {0.5f, 0.5f, 1.8973665961010275, 0.425},
        {1.0f, 1.0f, 6.0, 0.85},
        {-1.0f, 3.0f, 0.6, 0.85},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0.6, 0.0},
    };
    for (const auto& c : cases) {
        const auto p = prepared(c.speed, c.depth);
        EXPECT_NEAR(p.core()->rateHz, c.rateHz, 1e-12) << c.speed;
        EXPECT_NEAR(p.core()->feedbackTarget, c.feedback, 1e-7) << c.depth;
        // Not started: the feedback is there at once.
        EXPECT_EQ(p.core()->feedbackSmoothed, p.core()->feedbackTarget);
    }
}

TEST(PhaserPedal, DcSettlesAtRootTwoTimesTheInput) {
    // The sweep's moving coefficients leave a ripple of about 1e-3 of the
    // level; the feedback high-pass keeps DC itself out of the loop.
    for (float depth : {0.0f, 1.0f}) {
        auto p = prepared(0.5f, depth);
        const auto y = render(p, 48000 * 3, [](int) { return 0.25; });
        // The first two seconds are left out so that the start-up transient has died away; the
        // tolerance is twice the expected ripple.
        for (int i = 48000 * 2; i < 48000 * 3; ++i) ASSERT_NEAR(y[static_cast<std::size_t>(i)], std::sqrt(2.0) * 0.25, 0.25 * 2e-3) << depth;
    }
}

TEST(PhaserPedal, FirstSampleSweepsAt894HzAndRises) {
    // With no feedback and an impulse, the first output is (a^4 + 1)/sqrt 2
    // where a is the all-pass coefficient at the swept frequency.
    auto allpassFirstOutput = [](double fc) {
        const double g = std::tan(std::numbers::pi * fc / kRate);
        const double a = (1.0 - g) / (1.0 + g);
        return (a * a * a * a + 1.0) * 0.7071067811865476;
    };
    // Depth 0 removes the feedback, which the closed form does not include. 894.4 Hz is the
    // geometric middle of 200 and 4000 Hz.
    auto p = prepared(1.0f, 0.0f);
    EXPECT_NEAR(p.processSample(1.0), allpassFirstOutput(200.0 * std::sqrt(20.0)), 1e-12);
    EXPECT_NEAR(200.0 * std::sqrt(20.0), 894.4, 0.05);
    // The LFO phase moved forward from 0, so the sweep rises.
    EXPECT_GT(p.core()->lfoPhase, 0.0);
    EXPECT_LT(p.core()->lfoPhase, std::numbers::pi / 2);
}

TEST(PhaserPedal, NanGivesZeroAndSilentStages) {
    auto p = prepared(0.5f, 0.7f);
    render(p, 2000, [](int i) { return std::sin(0.05 * i); });
    const double phase = p.core()->lfoPhase;
    EXPECT_EQ(p.processSample(std::numeric_limits<double>::quiet_NaN()), 0.0);
    for (double s : p.core()->stages) EXPECT_EQ(s, 0.0);
    EXPECT_EQ(p.core()->lastOut, 0.0);
    EXPECT_GT(p.core()->lfoPhase, phase);  // the LFO keeps its course
    // With the stages and the last output at zero, nothing is left to feed back, so a zero input
    // gives exactly zero.
    EXPECT_EQ(p.processSample(0.0), 0.0);
}

TEST(PhaserPedal, DepthGlidesOnceStarted) {
    auto p = prepared(0.5f, 0.0f);
    // One sample has to run first: only a started pedal glides to a new depth.
    p.processSample(0.0);
    p.setParam(1, 1.0f);
    p.processSample(0.0);
    // One sample covers 1 - exp(-100 / 48000), about 0.00208 of the way, so the value moves from 0
    // to about 0.00177.
    EXPECT_NEAR(p.core()->feedbackSmoothed, 0.85 * (1.0 - std::exp(-100.0 / kRate)), 1e-12);
}

TEST(PhaserPedal, EffectProcessAllocatesNothingAndChannelsStayInPhase) {
    vesh::dsp::PedalEffect<PhaserPedal> fx("phaser", "Phaser", vesh::dsp::kPhaserParams, 2);
    std::vector<float> l(64), r(64);
    const long n = vesh::test::countAllocations([&] {
        for (int b = 0; b < 50; ++b) {
            for (int i = 0; i < 64; ++i) l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] = std::sin(0.03f * (b * 64 + i));
            // Depth moves at every block, from 0 to 0.49, so the parameter path is inside the
            // allocation count too.
            fx.setParam(1, 0.01f * b);
            fx.process(l.data(), r.data(), 64);
        }
    });
    EXPECT_EQ(n, 0);
    EXPECT_EQ(l, r);
    EXPECT_EQ(fx.leftPedal().core()->lfoPhase, fx.rightPedal().core()->lfoPhase);
}

}  // namespace
