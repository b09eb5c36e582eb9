/*
 * Checks that a gain change in decibels becomes a linear per-sample ramp of 30 ms, and that NaN,
 * extreme targets, snap and prepare leave the gain in a defined state.
 */
#include "engine/amp/input_gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesh {
namespace {

TEST(InputGain, RampsLinearlyOverThirtyMillisecondsAndLandsExactly) {
    InputGain g;
    g.prepare(1000.0);
    ASSERT_EQ(g.length(), 30);
    // 20 dB is a factor of 10, so the gain climbs by 9 in 30 steps of 0.3: the first next() gives
    // 1.3.
    g.setTargetDb(20.0f);
    EXPECT_EQ(g.remaining(), 30);
    float last = 1.0f;
    for (int i = 1; i <= 30; ++i) {
        const float v = g.next();
        EXPECT_NEAR(v, 1.0f + 9.0f * static_cast<float>(i) / 30.0f, 1e-4f) << i;
        EXPECT_GT(v, last);
        last = v;
    }
    EXPECT_EQ(last, g.target());
    EXPECT_EQ(g.next(), g.target());
}

TEST(InputGain, IgnoresNonFiniteClampsAndSnaps) {
    InputGain g;
    g.prepare(48000.0);
    g.setTargetDb(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(g.remaining(), 0);
    g.setTargetDb(100.0f);
    EXPECT_FLOAT_EQ(g.target(), 100.0f);
    g.snap();
    EXPECT_EQ(g.gain(), g.target());
    EXPECT_EQ(g.remaining(), 0);
    g.setTargetDb(-100.0f);
    // -100 dB is held at -60 dB, which is 10^(-60/20) = 0.001.
    EXPECT_FLOAT_EQ(g.target(), 0.001f);
    g.prepare(48000.0);
    EXPECT_EQ(g.gain(), g.target()) << "prepare lands on the target";
}

}  // namespace
}  // namespace vesh
