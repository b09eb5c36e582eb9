/*
 * Checks the synthetic room response and the addPulse helper, which places a pulse at a fractional
 * sample position. The room tests pin length, unit energy, argument limits and exact
 * repeatability; the pulse tests pin how the gain is shared out and what is lost at the ends.
 */
#include "dsp/ir/room_ir.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vesh::dsp::addPulse;
using vesh::dsp::synthesizeRoomIr;

double energy(const std::vector<double>& x) {
    double e = 0.0;
    for (double v : x) e += v * v;
    return e;
}

TEST(RoomIr, LengthFollowsReverberationTime) {
    struct Case {
        double rate, size;
        std::size_t length;  // ceil((T60 + 0.03) * rate) + 1
    };
    // The lengths correspond to a T60 of 0.18 s at size 0 and 0.9 s at size 1: 0.21 * 48000 =
    // 10080, plus one.
    const Case cases[] = {{48000, 0, 10081}, {48000, 1, 44641}, {44100, 1, 41014}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto ir = synthesizeRoomIr(c.rate, c.size);
        EXPECT_EQ(ir.size(), c.length);
        EXPECT_NEAR(energy(ir), 1.0, 1e-12);
        for (double v : ir) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(RoomIr, OutOfRangeArgumentsAreClamped) {
    struct Case {
        double rate, size, sameRate, sameSize;
    };
    // A NaN size counts as 0, and a rate that is not positive becomes 48000.
    const Case cases[] = {{48000, -1, 48000, 0}, {48000, 2, 48000, 1}, {48000, NAN, 48000, 0}, {0, 0.5, 48000, 0.5},
                          {-44100, 0.5, 48000, 0.5}};
    for (const auto& c : cases) EXPECT_EQ(synthesizeRoomIr(c.rate, c.size), synthesizeRoomIr(c.sameRate, c.sameSize)) << c.size;
}

TEST(RoomIr, RunsAreIdenticalAndTheDirectSoundIsWholeOnSampleZero) {
    const auto a = synthesizeRoomIr(48000, 0.3);
    EXPECT_EQ(a, synthesizeRoomIr(48000, 0.3));
    EXPECT_GT(a[0], 0.0);
    // The nearest reflection (the floor) arrives about 90 samples later.
    for (std::size_t i = 1; i < 20; ++i) EXPECT_EQ(a[i], 0.0) << i;
}

TEST(AddPulse, SplitsOrSpreadsTheGain) {
    std::vector<double> ir(8, 0.0);
    // Position 2.25 is a quarter of the way from sample 2 to 3, hence the shares 0.75 and 0.25.
    addPulse(ir, 2.25, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(ir[2], 0.75);
    EXPECT_DOUBLE_EQ(ir[3], 0.25);
    addPulse(ir, 7.5, 1.0, 1.0);  // half falls outside
    EXPECT_DOUBLE_EQ(ir[7], 0.5);

    std::vector<double> wide(40, 0.0);
    // A width of 6 around 20.3 covers 17.3 to 23.3, so samples 16 and 24 stay zero while the sum
    // keeps the full gain.
    addPulse(wide, 20.3, 2.0, 6.0);
    double area = 0.0;
    for (double v : wide) area += v;
    EXPECT_NEAR(area, 2.0, 1e-12);
    EXPECT_EQ(wide[16], 0.0);
    EXPECT_GT(wide[18], 0.0);
    EXPECT_EQ(wide[24], 0.0);

    std::vector<double> edge(3, 0.0);
    addPulse(edge, 0.0, 1.0, 4.0);  // the part before sample 0 is lost
    EXPECT_LT(edge[0] + edge[1] + edge[2], 1.0);
}

}  // namespace
