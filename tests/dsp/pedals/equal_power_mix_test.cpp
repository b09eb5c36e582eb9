/*
 * Drives a dry/wet mixer that keeps two pairs of gains: setMix writes only the targets, while mix
 * weighs its two inputs with the gains in use and moves those gains one step towards the targets.
 * The step size comes from coefficient, and jumpToTargets skips the glide.
 */
#include "dsp/pedals/equal_power_mix.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using vesh::dsp::EqualPowerMix;

TEST(EqualPowerMix, SetMixFollowsTheEqualPowerLaw) {
    struct Case {
        double mix, wetScale, dry, wet;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A mix below 0 or NaN acts as 0 and one above 1 acts as 1. wetScale multiplies the wet side
    // alone, so mix 7 with scale 2 gives dry 0 and wet 2.
    const Case cases[] = {
        {0.5, 1.0, 0.70710678118654757, 0.70710678118654746},
        {1.0, 0.5, 0.0, 0.5},
        {0.0, 1.0, 1.0, 0.0},
        {-3.0, 1.0, 1.0, 0.0},
        {nan, 1.0, 1.0, 0.0},
        {7.0, 2.0, 0.0, 2.0},
    };
    for (const auto& c : cases) {
        EqualPowerMix m;
        const double returned = m.setMix(c.mix, c.wetScale);
        EXPECT_NEAR(m.dryTarget, c.dry, 1e-15) << c.mix;
        EXPECT_NEAR(m.wetTarget, c.wet, 1e-15) << c.mix;
        EXPECT_EQ(returned, m.wetTarget);
        // setMix never moves the gains in use.
        EXPECT_EQ(m.dryGain, 1.0);
        EXPECT_EQ(m.wetGain, 0.0);
    }
}

TEST(EqualPowerMix, SquaredGainsSumToOneAtEveryMix) {
    for (int i = 0; i <= 1000; ++i) {
        EqualPowerMix m;
        m.setMix(i / 1000.0, 1.0);
        EXPECT_NEAR(m.dryTarget * m.dryTarget + m.wetTarget * m.wetTarget, 1.0, 1e-15) << i;
    }
}

TEST(EqualPowerMix, GlidesWithATenMillisecondTimeConstantThenLandsExactly) {
    EqualPowerMix m;
    m.coefficient = 1.0 - std::exp(-100.0 / 48000.0);
    m.setMix(1.0, 1.0);
    for (int i = 0; i < 480; ++i) m.mix(0.0, 0.0);
    EXPECT_NEAR(m.wetGain, 1.0 - std::exp(-1.0), 1e-12);
    EXPECT_NEAR(m.dryGain, std::exp(-1.0), 1e-12);
    // The 480 calls above count towards the total, expected near 480 * 20.72 = 9947. The cap ends
    // the loop if the gains only creep closer without landing, and the exact checks then fail.
    int steps = 480;
    while ((m.wetGain != 1.0 || m.dryGain != 0.0) && steps < 100000) {
        m.mix(0.0, 0.0);
        ++steps;
    }
    EXPECT_EQ(m.wetGain, 1.0);
    EXPECT_EQ(m.dryGain, 0.0);
    // 1e-9 of the step is reached after ln(1e9) time constants.
    EXPECT_NEAR(steps, 480.0 * std::log(1e9), 2.0);
}

TEST(EqualPowerMix, MixesWithTheGainsInUse) {
    EqualPowerMix m;
    m.setMix(0.5, 1.0);
    m.jumpToTargets();
    EXPECT_DOUBLE_EQ(m.mix(1.0, 2.0), 0.70710678118654757 * 3.0);
    // A newly built mixer passes the dry signal only.
    EqualPowerMix fresh;
    EXPECT_EQ(fresh.mix(0.25, 9.0), 0.25);
}

}  // namespace
