/*
 * Checks how a two-knob ramp moves from one set of values to another in sub-blocks. A change takes
 * aim for the target and start for the length, then an openBlock and closeBlock pair around each
 * sub-block. The last test interrupts a ramp halfway and then ends the new one early with settle.
 */
#include "engine/amp/knob_ramp.h"

#include <gtest/gtest.h>

namespace vesh {
namespace {

KnobRamp twoKnobs() {
    KnobRamp r;
    r.count = 2;
    r.offset[0] = 0.0f, r.scale[0] = 1.0f;
    r.offset[1] = -1.0f, r.scale[1] = 2.0f;
    r.current[0] = r.target[0] = r.next[0] = 0.5f;
    r.current[1] = r.target[1] = r.next[1] = 0.0f;
    return r;
}

TEST(KnobRamp, AimsAtNetworkValuesAndReportsChange) {
    KnobRamp r = twoKnobs();
    EXPECT_FALSE(r.aim(1, 0.5f)) << "-1 + 0.5 * 2 is where it stands";
    EXPECT_TRUE(r.aim(1, 1.0f));
    EXPECT_EQ(r.target[1], 1.0f);
}

TEST(KnobRamp, SubBlocksWalkToTheTargetAndLandOnIt) {
    KnobRamp r = twoKnobs();
    r.aim(0, 1.0f);
    r.start(100);
    // Steps of 32: 0.16 each, the fourth block (4 samples left) lands exactly.
    const float expected[] = {0.66f, 0.82f, 0.98f, 1.0f};
    for (float e : expected) {
        r.openBlock(32);
        r.openBlock(32);  // a second path on the same channel
        EXPECT_TRUE(r.inBlock);
        EXPECT_EQ(r.inForce(), r.next);
        EXPECT_NEAR(r.next[0], e, 1e-6f);
        // The repeated close must not advance the ramp again, or current would run ahead of the
        // expected values.
        r.closeBlock(32);
        r.closeBlock(32);
        EXPECT_EQ(r.current[0], r.next[0]);
    }
    EXPECT_EQ(r.remaining, 0);
    EXPECT_EQ(r.current[0], 1.0f);
    r.openBlock(32);
    EXPECT_FALSE(r.inBlock);
    EXPECT_EQ(r.inForce(), r.current);
    r.closeBlock(32);
}

TEST(KnobRamp, ANewChangeRestartsFromWhereTheKnobsStand) {
    KnobRamp r = twoKnobs();
    r.aim(0, 1.0f);
    r.start(64);
    r.openBlock(32);
    r.closeBlock(32);
    ASSERT_NEAR(r.current[0], 0.75f, 1e-6f);
    r.aim(1, 1.0f);
    // Knob 0 has 0.25 left to go, and start spreads it over a full new 64 samples, not the 32 that
    // remained.
    r.start(64);
    EXPECT_EQ(r.remaining, 64);
    EXPECT_NEAR(r.step[0], 0.25f / 64.0f, 1e-9f);
    EXPECT_NEAR(r.step[1], 1.0f / 64.0f, 1e-9f);
    r.settle();
    EXPECT_EQ(r.remaining, 0);
    EXPECT_EQ(r.current[0], 1.0f);
    EXPECT_EQ(r.next[1], 1.0f);
}

}  // namespace
}  // namespace vesh
