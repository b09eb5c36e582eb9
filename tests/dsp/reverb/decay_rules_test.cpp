/*
 * Checks the reverb's decay arithmetic on plain numbers: the table lookup for the decay time, the
 * loss per loop pass and the tilt compensation, each with its limits and degenerate input.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "dsp/reverb/decay_rules.h"

namespace {

TEST(DecayRules, TableIsLogLinearBetweenItsFivePoints) {
    const double table[5] = {0.35, 0.43, 0.85, 1.25, 2.4};
    struct Case {
        double x, expected;
    };
    // The points lie at 0, 0.25, 0.5, 0.75 and 1. So 0.8125 is a quarter of the way from 1.25 to
    // 2.4, taken in logarithms.
    const Case cases[] = {
        {0.0, 0.35},
        {0.25, 0.43},
        {0.5, 0.85},
        {1.0, 2.4},
        {0.125, std::sqrt(0.35 * 0.43)},                           // geometric midpoint
        {0.8125, std::exp(0.75 * std::log(1.25) + 0.25 * std::log(2.4))},
        {-3.0, 0.35},
        {7.0, 2.4},
        {std::nan(""), 0.35},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(vesh::dsp::decayFromTable(table, c.x), c.expected, 1e-12) << "x " << c.x;
    }
}

TEST(DecayRules, LoopLossGivesSixtyDecibelsPerDecayTime) {
    // 1200 samples at 24 kHz is 50 ms; over a decay of 1 s that is 20 passes.
    EXPECT_NEAR(vesh::dsp::loopLossDb(1200, 1.0, 24000), -3.0, 1e-12);
    // A decay time of zero would divide by zero; the loss stops at -120 dB.
    EXPECT_EQ(vesh::dsp::loopLossDb(1200, 0.0, 24000), -120.0);
}

TEST(DecayRules, TiltCompensationIsTheNegatedDelayWeightedMean) {
    const double delays[3] = {100, 200, 700};
    const double gains[3] = {-1, -2, -4};
    EXPECT_NEAR(vesh::dsp::tiltCompensationDb(delays, gains), (100 + 400 + 2800) / 1000.0, 1e-12);
    const double huge[3] = {-40, -40, -40};
    // The weighted mean is -40, and its negation is capped at 12 dB.
    EXPECT_EQ(vesh::dsp::tiltCompensationDb(delays, huge), 12.0);
    const double none[3] = {0, 0, 0};
    // All-zero delays leave no weight to divide by, and the result is 0.
    EXPECT_EQ(vesh::dsp::tiltCompensationDb(none, gains), 0.0);
}

}  // namespace
