/*
 * Feeds a gate whose envelope follows the input level and whose gain glides to 1 while the
 * envelope is at or above threshold, and to 0 while it is below. The one-pole coefficients for
 * both stages derive from the sample rate and the release time, so changing either must recompute
 * them.
 */
#include "dsp/pedals/gate_core.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

using vesh::dsp::detail::GateCore;

TEST(GateCore, CoefficientsFollowRateAndRelease) {
    GateCore g(48000.0);
    EXPECT_EQ(g.releaseMs, 100.0);
    EXPECT_EQ(g.gain, 1.0);
    EXPECT_EQ(g.envelope, 0.0);
    // Each exponent is one sample over a time constant: 2 ms for envelope attack, 100 ms for its
    // release, 5 ms for opening and 50 ms, half the release, for closing.
    EXPECT_DOUBLE_EQ(g.envAttack, 1.0 - std::exp(-500.0 / 48000.0));
    EXPECT_DOUBLE_EQ(g.envRelease, 1.0 - std::exp(-1.0 / 4800.0));
    EXPECT_DOUBLE_EQ(g.gainOpen, 1.0 - std::exp(-200.0 / 48000.0));
    EXPECT_DOUBLE_EQ(g.gainClose, 1.0 - std::exp(-1.0 / 2400.0));
    struct Case {
        double ms, used;
    };
    const Case cases[] = {{0.2, 1.0}, {0.0, 1.0}, {-4.0, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 1.0}, {250.0, 250.0}};
    for (const auto& c : cases) {
        g.setRelease(c.ms);
        EXPECT_EQ(g.releaseMs, c.used) << c.ms;
        EXPECT_DOUBLE_EQ(g.envRelease, 1.0 - std::exp(-1.0 / (c.used * 48.0))) << c.ms;
    }
    g.setSampleRate(96000.0);
    // The 250 ms release survives the rate change: half of it is 125 ms, or 12000 samples at 96
    // kHz, which equals 250 * 48.
    EXPECT_DOUBLE_EQ(g.gainClose, 1.0 - std::exp(-1.0 / (250.0 * 48.0)));
}

TEST(GateCore, ClosesWithHalfTheReleaseOnceTheEnvelopeFallsBelowThreshold) {
    GateCore g(48000.0);
    g.threshold = 0.5;
    for (int i = 0; i < 48000; ++i) g.process(1.0);
    ASSERT_GT(g.envelope, 0.999);
    ASSERT_GT(g.gain, 0.999);
    // Silence: the envelope falls by e every 4800 samples.
    int n = 0;
    while (g.envelope >= g.threshold) {
        g.process(0.0);
        ++n;
    }
    EXPECT_NEAR(n, 4800.0 * std::log(2.0), 2.0);
    // Ratios are used because silence multiplies each value by a constant factor per sample, so
    // the starting level drops out. The first 2400 samples are one time constant of the gain; the
    // envelope needs both loops, 4800 samples.
    const double env0 = g.envelope;
    const double gain0 = g.gain;
    for (int i = 0; i < 2400; ++i) g.process(0.0);
    EXPECT_NEAR(g.gain / gain0, std::exp(-1.0), 1e-9);
    for (int i = 0; i < 2400; ++i) g.process(0.0);
    EXPECT_NEAR(g.envelope / env0, std::exp(-1.0), 1e-9);
}

TEST(GateCore, ThresholdZeroNeverCloses) {
    GateCore g(48000.0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < 96000; ++i) {
        // Half a second of noise alternates with half a second of silence. Even an envelope of 0
        // is not below a threshold of 0, so the gain stays at exactly 1.
        const double x = (i / 24000) % 2 == 0 ? noise(rng) : 0.0;
        EXPECT_EQ(g.process(x), x);
    }
    EXPECT_EQ(g.gain, 1.0);
}

TEST(GateCore, NonFiniteInputEmptiesTheEnvelopeButKeepsTheGainFinite) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double bad : values) {
        GateCore g(48000.0);
        g.threshold = 0.01;
        for (int i = 0; i < 100; ++i) g.process(0.5);
        const double y = g.process(bad);
        EXPECT_FALSE(std::isfinite(y)) << bad;
        EXPECT_EQ(g.envelope, 0.0) << bad;
        EXPECT_TRUE(std::isfinite(g.gain)) << bad;
        EXPECT_TRUE(std::isfinite(g.process(0.5))) << bad;
    }
}

TEST(GateCore, ClosedGainBecomesExactZero) {
    GateCore g(48000.0);
    g.threshold = 0.5;
    // Four seconds are 80 closing time constants. Pure decay would leave about 1.8e-35, which a
    // double still holds, so an exact 0 needs the gain to snap to its target.
    for (int i = 0; i < 48000 * 4; ++i) g.process(0.0);
    EXPECT_EQ(g.gain, 0.0);
    EXPECT_EQ(g.process(0.1), 0.0);
}

}  // namespace
