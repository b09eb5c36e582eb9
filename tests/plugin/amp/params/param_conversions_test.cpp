/*
 * Checks the conversions between a list index or switch position and a parameter value from 0 to
 * 1. Writing divides by count - 1, reading multiplies by count and truncates, and the two must
 * undo each other.
 */
#include "plugin/amp/params/param_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace OlvarenVesh;

TEST(ParamConversions, NormalizedToIndex) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        int count;
        int index;
    };
    // 0.999 * 32 = 31.97 gives 31, and 1.0 gives 32, which is capped at 31. A count of 1 or 0
    // leaves just index 0, as does NaN.
    const Case cases[] = {
        {1.0, 32, 31},  {0.999, 32, 31}, {0.0, 32, 0},   {-2.0, 32, 0},  {7.0, 32, 31},
        {nan, 32, 0},   {0.5, 1, 0},     {0.9, 0, 0},    {0.5, 2, 1},    {0.49, 2, 0},
        // trunc(32 * 5/31) = 5: the value written for slot 5 reads back as 5.
        {5.0 / 31.0, 32, 5}, {30.0 / 31.0, 32, 30},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizedToIndex(c.v, c.count), c.index) << c.v << " of " << c.count;
}

// i / 31 * 32 equals i + i / 31, so truncation returns i, and the cap covers i = 31. The distance
// to a whole number is at least 1/31 for i from 1 to 30, far more than single precision loses.
TEST(ParamConversions, EveryChannelIndexRoundTrips) {
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(indexToNormalized(i, 32), i / 31.0);
        EXPECT_EQ(normalizedToIndex(indexToNormalized(i, 32), 32), i);
        // The host may hand the value back in single precision.
        EXPECT_EQ(normalizedToIndex(static_cast<float>(indexToNormalized(i, 32)), 32), i);
    }
}

TEST(ParamConversions, IndexToNormalized) {
    struct Case {
        int index, count;
        double v;
    };
    // Count 1 must avoid dividing by count - 1 = 0; indices outside the list go to the nearest
    // end.
    const Case cases[] = {{31, 32, 1.0}, {0, 32, 0.0}, {5, 1, 0.0}, {-3, 4, 0.0}, {9, 4, 1.0}, {1, 4, 1.0 / 3.0}};
    for (const auto& c : cases) EXPECT_EQ(indexToNormalized(c.index, c.count), c.v) << c.index << " of " << c.count;
}

TEST(ParamConversions, SwitchPositions) {
    struct Case {
        int p;
        float v;
    };
    // Always p / 3 with p held within 0 to 3, however many options the switch has.
    const Case cases[] = {{0, 0.0f}, {1, 0.33333334f}, {2, 0.6666667f}, {3, 1.0f}, {-1, 0.0f}, {9, 1.0f}};
    for (const auto& c : cases) EXPECT_EQ(switchPositionToNormalized(c.p), c.v) << c.p;
}

}  // namespace
