/*
 * Checks the two parts that mix the reverb's lines: an eight-point Hadamard transform and slowly
 * wandering rotations driven by random walks. A walk draws its end points from a seeded generator
 * and moves between them as advance() is called. WalkRotations takes a new set of angles per
 * 32-sample period, so the tests call advance() once and then rotate() 32 times.
 */
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "dsp/reverb/hadamard.h"
#include "dsp/reverb/random_walk.h"

namespace {

TEST(Hadamard, TwiceIsEightTimesTheInput) {
    const double input[8] = {0.3, -1.25, 2.0, 0.0, 7.5, -0.125, 1e-3, -4.0};
    double x[8];
    std::copy(std::begin(input), std::end(input), x);
    vesh::dsp::fastHadamard8(x);
    // First row sums everything, last row alternates by popcount parity.
    double sum = 0.0, parity = 0.0;
    for (int i = 0; i < 8; ++i) {
        sum += input[i];
        // The sign follows the number of set bits in the index: i = 1 counts negative, while i = 3
        // has two bits and counts positive.
        parity += (__builtin_popcount(i) & 1 ? -1.0 : 1.0) * input[i];
    }
    EXPECT_NEAR(x[0], sum, 1e-12);
    EXPECT_NEAR(x[7], parity, 1e-12);
    // The transform is its own inverse up to a factor of 8, because it is applied without scaling.
    vesh::dsp::fastHadamard8(x);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(x[i], 8.0 * input[i], 1e-12);
}

TEST(RandomWalk, SeedingMakesTwoDraws) {
    vesh::dsp::RandomWalk w;
    w.seed(0);  // zero counts as the default state
    vesh::dsp::RandomWalk ref;
    const double first = ref.draw();
    const double second = ref.draw();
    // Seeding uses up the first two draws as the segment's start and end, which leaves the
    // generator where two plain draws leave it.
    EXPECT_EQ(w.previous, first);
    EXPECT_EQ(w.target, second);
    EXPECT_EQ(w.state, ref.state);
    EXPECT_EQ(w.phase, 0.0);
    for (int i = 0; i < 10000; ++i) {
        const double d = ref.draw();
        ASSERT_GE(d, -1.0);
        ASSERT_LT(d, 1.0);
    }
}

TEST(RandomWalk, AngleStaysBoundedAndTurnsOnlyAtSegmentBoundaries) {
    // 24000 Hz network: 750 control periods a second, 1500 per 2 s segment.
    constexpr double fsT = 24000;
    constexpr int kPeriodsPerSegment = 1500;
    int turns = 0;
    vesh::dsp::RandomWalk w;
    w.seed(0x5a17);
    double prev = 0.0, prevSlope = 0.0;
    for (int p = 1; p <= 10 * kPeriodsPerSegment; ++p) {
        const double a = w.advance(16.0 / fsT);
        ASSERT_LE(std::fabs(a), 0.105 + 1e-15);
        const double slope = a - prev;
        // Inside a segment the raised cosine is monotonic; a change of
        // direction may only come at the period that crosses a boundary.
        if (p > 2 && slope * prevSlope < 0.0) {
            // A turn may show at period 1501 or 1502: the step that straddles the boundary can
            // still have the old direction.
            const int intoSegment = (p - 1) % kPeriodsPerSegment;
            EXPECT_TRUE(intoSegment == 0 || intoSegment == 1) << "period " << p;
            ++turns;
        }
        prev = a;
        prevSlope = slope;
    }
    // Without any turns the check inside the loop would never run and the test would pass emptily.
    EXPECT_GT(turns, 2);
}

TEST(WalkRotations, PreserveEnergyAndMoveLinearlyAcrossAPeriod) {
    const std::uint32_t seeds[4] = {0x5a17, 0x7906, 0x97f5, 0xb6e4};
    vesh::dsp::WalkRotations r;
    r.reset(seeds);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r.rot[k].c, 1.0);
        EXPECT_EQ(r.rot[k].s, 0.0);
    }
    // The first advance after a reset is a special case that clears firstPeriod, so the loop
    // measures later periods.
    r.advance(24000);
    EXPECT_FALSE(r.firstPeriod);
    for (int period = 0; period < 40; ++period) {
        r.advance(24000);
        double start[4], delta[4];
        for (int k = 0; k < 4; ++k) {
            start[k] = std::atan2(r.rot[k].s, r.rot[k].c);
            delta[k] = std::atan2(r.rot[k].sd, r.rot[k].cd);
        }
        for (int n = 0; n < 32; ++n) {
            // A fresh vector per sample keeps rounding errors from adding up in the energy
            // comparison.
            double x[8] = {1, -2, 0.5, 3, -1, 0.25, 2, -0.75};
            double before = 0.0, after = 0.0;
            for (double v : x) before += v * v;
            r.rotate(x);
            for (double v : x) after += v * v;
            ASSERT_NEAR(after, before, 1e-12);
        }
        // After 32 samples the angle is where the next period starts.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(std::atan2(r.rot[k].s, r.rot[k].c), start[k] + 32 * delta[k], 1e-12);
            EXPECT_NEAR(start[k] + 32 * delta[k], r.rot[k].lastAngle, 1e-12);
        }
    }
}

}  // namespace
