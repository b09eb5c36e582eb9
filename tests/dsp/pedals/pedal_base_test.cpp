#include "dsp/pedals/pedal.h"

#include <gtest/gtest.h>

#include "tests/dsp/pedals/test_pedals.h"

namespace {

using vesh::test::CountingPedal;

TEST(PedalBase, FadeLengthIsEightMillisecondsAndAtLeastOne) {
    struct Case {
        double rate;
        int length;
    };
    const Case cases[] = {{44100.0, 352}, {48000.0, 384}, {96000.0, 768}, {249.0, 1}, {100.0, 1}, {0.0, 1}, {-48000.0, 1}};
    for (const auto& c : cases) {
        CountingPedal p;
        p.prepare(c.rate);
        EXPECT_EQ(p.fadeLengthNow(), c.length) << c.rate;
        EXPECT_EQ(p.preparedRate, c.rate);
    }
}

TEST(PedalBase, BypassBeforeTheFirstSampleSwitchesAtOnce) {
    CountingPedal p;
    p.prepare(48000.0);
    p.setBypass(true);
    EXPECT_TRUE(p.isBypassed());
    EXPECT_EQ(p.processSample(0.5), 0.5);
    EXPECT_EQ(p.count, 0) << "a bypassed pedal with no fade to play ran";
}

TEST(PedalBase, BypassAfterASampleIsALinearFadeOfFadeLength) {
    CountingPedal p;
    p.prepare(48000.0);
    EXPECT_EQ(p.processSample(0.0), 1.0);
    p.setBypass(true);
    // Processed signal is count + x; with x = 0 the dry signal is 0.
    for (int k = 0; k < 384; ++k) {
        const double y = static_cast<double>(p.count + 1);
        const double t = k / 384.0;
        ASSERT_DOUBLE_EQ(p.processSample(0.0), y + (0.0 - y) * t) << k;
    }
    // The fade-out over, the output is exactly the input and the pedal
    // sleeps.
    EXPECT_TRUE(p.asleep());
    const long before = p.count;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(p.processSample(0.125 * k), 0.125 * k);
    EXPECT_EQ(p.count, before);
    // And back from a clean state: from dry to processed.
    p.setBypass(false);
    EXPECT_FALSE(p.asleep());
    EXPECT_EQ(p.calls[static_cast<std::size_t>(p.callCount - 1)], 'c');
    const double y0 = p.processSample(2.0);
    EXPECT_EQ(y0, 2.0);
    for (int k = 1; k < 384; ++k) p.processSample(2.0);
    const double settled = p.processSample(2.0);
    EXPECT_EQ(p.count, 385) << "the state was not cleared";
    EXPECT_EQ(settled, 2.0 + static_cast<double>(p.count));
}

TEST(PedalBase, AFadeCutShortByAReturnKeepsTheState) {
    CountingPedal p;
    p.prepare(48000.0);
    p.processSample(0.0);
    p.setBypass(true);
    for (int k = 0; k < 383; ++k) p.processSample(0.0);
    EXPECT_FALSE(p.asleep());
    p.setBypass(false);
    EXPECT_EQ(p.count, 384);
    EXPECT_NE(p.calls[static_cast<std::size_t>(p.callCount - 1)], 'c');
}

TEST(PedalBase, ReversingDuringAFadeRestartsItInTheNewDirection) {
    CountingPedal p;
    p.prepare(48000.0);
    p.processSample(0.0);
    p.setBypass(true);
    for (int k = 0; k < 100; ++k) p.processSample(0.0);
    p.setBypass(false);
    // The first sample of the new fade is entirely the old (bypassed) state.
    EXPECT_EQ(p.processSample(0.0), 0.0);
    p.setBypass(false);  // unchanged: no restart
    const double second = p.processSample(0.0);
    EXPECT_NEAR(second, static_cast<double>(p.count) / 384.0, 1e-12);
}

TEST(PedalBase, PrepareKeepsBypassAndStarted) {
    CountingPedal p;
    p.prepare(48000.0);
    p.processSample(0.0);
    p.setBypass(true);
    p.prepare(96000.0);
    EXPECT_TRUE(p.isBypassed());
    p.setBypass(false);
    // started stays set across prepare, so this is a fade of the new length.
    EXPECT_EQ(p.processSample(0.0), 0.0);
    for (int k = 1; k < 768; ++k) {
        const double y = p.processSample(0.0);
        EXPECT_LT(y, static_cast<double>(p.count));
    }
    const double settled = p.processSample(0.0);
    EXPECT_EQ(settled, static_cast<double>(p.count));
}

}  // namespace
