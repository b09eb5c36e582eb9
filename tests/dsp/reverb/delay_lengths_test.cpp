#include <algorithm>
#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "dsp/reverb/delay_lengths.h"

namespace {

using vesh::dsp::chooseDelayLengths;
using vesh::dsp::DelayLengthRules;
using vesh::dsp::isPrime;

TEST(DelayLengths, EqualTargetsGiveDistinctPrimes) {
    const double targets[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    std::int32_t out[8] = {};
    chooseDelayLengths(targets, {}, {}, DelayLengthRules{}, out);
    const std::set<std::int32_t> unique(out, out + 8);
    EXPECT_EQ(unique.size(), 8u);
    for (std::int32_t v : out) {
        EXPECT_TRUE(isPrime(v)) << v;
        EXPECT_NEAR(v, 1000, 2 * (60 + 2));  // within twice the search window
    }
    EXPECT_EQ(out[0], 997);  // the nearest prime, upward first at equal distance
}

TEST(DelayLengths, AvoidsSimpleRatiosAndCloseLoops) {
    // The second target sits exactly at 3/2 of the first and would be picked
    // without the ratio rule.
    const double targets[2] = {1009, 1513.5};
    std::int32_t out[2] = {};
    chooseDelayLengths(targets, {}, {}, DelayLengthRules{}, out);
    const double g = static_cast<double>(out[1]) / out[0];
    EXPECT_GT(std::abs(2.0 * g / 3.0 - 1.0), 0.012);
    EXPECT_TRUE(isPrime(out[1]));
}

TEST(DelayLengths, HonoursExclusionsAndThePrimeFlag) {
    const double targets[3] = {100, 100, 100};
    const std::int32_t exclude[2] = {101, 103};
    std::int32_t out[3] = {};
    chooseDelayLengths(targets, {}, exclude, DelayLengthRules{true, true}, out);
    for (std::int32_t v : out) {
        EXPECT_TRUE(isPrime(v));
        EXPECT_TRUE(std::find(std::begin(exclude), std::end(exclude), v) == std::end(exclude)) << v;
    }

    // Without primes and without the closeness penalty the exact target is taken
    // first, then its nearest free neighbours.
    std::int32_t plain[3] = {};
    chooseDelayLengths(targets, {}, {}, DelayLengthRules{false, false}, plain);
    EXPECT_EQ(plain[0], 100);
    EXPECT_EQ(plain[1], 101);
    EXPECT_EQ(plain[2], 99);
}

TEST(DelayLengths, TinyTargetsStayAtLeastTwo) {
    const double targets[3] = {-5, 0.2, 1.0};
    std::int32_t out[3] = {};
    chooseDelayLengths(targets, {}, {}, DelayLengthRules{false, false}, out);
    for (std::int32_t v : out) EXPECT_GE(v, 2);
    EXPECT_EQ(std::set<std::int32_t>(out, out + 3).size(), 3u);
}

}  // namespace
