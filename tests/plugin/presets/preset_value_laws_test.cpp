// The value laws presets store parameters by, and round6.

#include "plugin/presets/preset_value_laws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using namespace OlvarenVesh;

TEST(PresetValueLaws, Round6HalfAwayFromZeroAndShortTexts) {
    struct Case {
        double in;
        double out;
    };
    // 2.5 millionths must become 3, where rounding half to even would give 2; the negative case
    // mirrors it. None of these ties has an exact double, so the rounding has to follow the
    // decimal value rather than the stored bits.
    const std::vector<Case> cases = {{0.0000025, 0.000003}, {-0.0000025, -0.000003}, {0.0000015, 0.000002},
                                     {0.1234565, 0.123457}, {1.0000005, 1.000001},   {-24.0, -24.0},
                                     {0.0, 0.0}};
    for (const Case& c : cases) EXPECT_EQ(round6(c.in), c.out) << c.in;
    // What a preset file shows: the six-decimal text, not a neighbour of it.
    for (const std::string text : {"0.1", "0.3", "0.7", "99.9", "-0.35", "12.2"})
        EXPECT_EQ(nlohmann::json(round6(std::stod(text))).dump(), text);
    // The sum is 0.30000000000000004 as a double; rounding has to land on the double nearest to
    // 0.3 for the short text to appear.
    EXPECT_EQ(nlohmann::json(round6(0.1 + 0.2)).dump(), "0.3");
    EXPECT_TRUE(std::isnan(round6(std::numeric_limits<double>::quiet_NaN())));
}

TEST(PresetValueLaws, LawsAgainstTheirFormulas) {
    // Exact comparisons, first with the computed value and then with the literal, so a change to a
    // constant shows even in its last digit.
    EXPECT_EQ(kInvLn400, 1.0 / std::log(400.0));
    EXPECT_EQ(kInvLn25, 1.0 / std::log(25.0));
    EXPECT_EQ(kInvLn10, 1.0 / std::log(10.0));
    EXPECT_EQ(kInvLn400, 0.16690410034766703);
    EXPECT_EQ(kInvLn25, 0.31066746727980593);
    EXPECT_EQ(kInvLn10, 0.43429448190325176);

    using Law = double (*)(double);
    struct Case {
        const char* name;
        Law to;
        Law from;
        double plain;
        double normalized;
    };
    // Each row is a point that can be checked by hand. Low cut runs from 20 Hz over a factor of
    // 25, so 100 Hz is ln(5) / ln(25) = 0.5; high cut runs from 2000 Hz over a factor of 10, so
    // the square root of 10 gives its middle.
    const std::vector<Case> cases = {
        {"gain 6", gainDbToNormalized, gainDbFromNormalized, 6, 0.625},
        {"gain -24", gainDbToNormalized, gainDbFromNormalized, -24, 0},
        {"threshold -60", thresholdDbToNormalized, thresholdDbFromNormalized, -60, 0.375},
        {"release 100", releaseMsToNormalized, releaseMsFromNormalized, 100, 0.5},
        {"release 2000", releaseMsToNormalized, releaseMsFromNormalized, 2000, 1},
        {"low cut 100", lowCutHzToNormalized, lowCutHzFromNormalized, 100, 0.5},
        {"high cut 20000", highCutHzToNormalized, highCutHzFromNormalized, 20000, 1},
        {"high cut 6324.56", highCutHzToNormalized, highCutHzFromNormalized, 2000 * std::sqrt(10.0), 0.5},
        {"percent 35", percentToNormalized, percentFromNormalized, 35, 0.35},
        {"tenths 7.3", tenthsToNormalized, tenthsFromNormalized, 7.3, 0.73},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.to(c.plain), c.normalized, 1e-12) << c.name;
        // The tolerance grows with the value: 2e-5 at 20000 Hz, but 1e-9 for magnitudes up to 1,
        // so that a plain value of 0 would still have one.
        EXPECT_NEAR(c.from(c.normalized), c.plain, 1e-9 * std::max(1.0, std::fabs(c.plain))) << c.name;
    }
    // Clamping on both sides; a NaN is the bottom of the range.
    EXPECT_EQ(thresholdDbToNormalized(-120), 0.0);
    EXPECT_EQ(gainDbToNormalized(30), 1.0);
    EXPECT_EQ(releaseMsToNormalized(1), 0.0);
    EXPECT_EQ(gainDbFromNormalized(1.5), 24.0);
    EXPECT_EQ(lowCutHzFromNormalized(-1), 20.0);
    // Comparisons with a NaN are false, so a plain minimum and maximum could let it through.
    EXPECT_EQ(percentToNormalized(std::nan("")), 0.0);

    EXPECT_DOUBLE_EQ(linearToNormalized(5, 0, 20), 0.25);
    EXPECT_DOUBLE_EQ(linearFromNormalized(0.25, 0, 20), 5);
    EXPECT_DOUBLE_EQ(linearToNormalized(30, 0, 20), 1.0);
    // A range without width gives 0 rather than a division by zero.
    EXPECT_EQ(linearToNormalized(3, 2, 2), 0.0);
    EXPECT_NEAR(logToNormalized(100, 10, 1000), 0.5, 1e-12);
    EXPECT_NEAR(logFromNormalized(0.5, 10, 1000), 100, 1e-9);
    // A lower bound of 0 has no logarithm, so the result is 0 instead of an infinity or a NaN.
    EXPECT_EQ(logToNormalized(5, 0, 10), 0.0);
}

}  // namespace
