/*
 * Checks how PedalEffect drives one pedal per channel: parameters, tempo, rate and bypass go to
 * both, while process advances only the channels whose buffers are given. CountingPedal makes this
 * visible, since its output is the input plus the number of samples it has run and it logs its
 * setup calls. Construction already prepares the pedals, so the tests can process without calling
 * prepare first.
 */
#include "dsp/pedals/pedal_effect.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/pedals/test_pedals.h"
#include "tests/support/alloc_counter.h"

namespace {

using vesh::dsp::PedalEffect;
using vesh::test::CountingPedal;
using vesh::test::kCountingParams;
using Fx = PedalEffect<CountingPedal>;

Fx makeFx() { return Fx("counting", "Counting", kCountingParams, CountingPedal::kParams); }

TEST(PedalEffect, BuildsSeededFromTheDefaultsAndPreparedAt48k) {
    Fx fx = makeFx();
    EXPECT_STREQ(fx.id(), "counting");
    EXPECT_STREQ(fx.displayName(), "Counting");
    EXPECT_EQ(fx.numParams(), 3);
    EXPECT_EQ(fx.latencySamples(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fx.getParam(i), kCountingParams[i].defaultValue);
    for (const CountingPedal* p : {&fx.leftPedal(), &fx.rightPedal()}) {
        EXPECT_EQ(p->preparedRate, 48000.0);
        EXPECT_EQ(p->tempo, 120.0);
        EXPECT_EQ(p->params[0], 0.25f);
        // Parameters in index order, then the rate, then the tempo.
        EXPECT_EQ(std::string(p->calls.data(), static_cast<std::size_t>(p->callCount)), "ppprt");
    }
}

TEST(PedalEffect, SetParamClampsAndIgnoresUnknownIndices) {
    struct Case {
        int index;
        float value;
        float stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values are clamped to 0 to 1 and NaN is stored as 0. Both pedals must receive the stored
    // value, not the raw one.
    const Case cases[] = {{0, 1.5f, 1.0f}, {1, -0.2f, 0.0f}, {2, nan, 0.0f}, {0, 0.375f, 0.375f}};
    Fx fx = makeFx();
    for (const auto& c : cases) {
        fx.setParam(c.index, c.value);
        EXPECT_EQ(fx.getParam(c.index), c.stored) << c.index << " " << c.value;
        EXPECT_EQ(fx.leftPedal().params[static_cast<std::size_t>(c.index)], c.stored);
        EXPECT_EQ(fx.rightPedal().params[static_cast<std::size_t>(c.index)], c.stored);
    }
    // An unchanged call count shows that a bad index is dropped before it reaches a pedal, where
    // it would fall outside the parameter array. Reading such an index gives 0.
    const int callsBefore = fx.leftPedal().callCount;
    fx.setParam(-1, 0.5f);
    fx.setParam(3, 0.5f);
    EXPECT_EQ(fx.leftPedal().callCount, callsBefore);
    EXPECT_EQ(fx.getParam(3), 0.0f);
    EXPECT_EQ(fx.getParam(-1), 0.0f);
}

TEST(PedalEffect, ParamInfoClampsTheIndex) {
    Fx fx = makeFx();
    // Unlike getParam, a bad index here selects the nearest valid entry, so the caller always has
    // a description to read.
    EXPECT_STREQ(fx.paramInfo(100).id, "third");
    EXPECT_STREQ(fx.paramInfo(-3).id, "first");
    EXPECT_STREQ(fx.paramInfo(1).id, "second");
}

TEST(PedalEffect, PrepareKeepsValuesAndTempo) {
    Fx fx = makeFx();
    fx.setParam(1, 0.75f);
    fx.setTempo(90.0);
    fx.prepare(44100.0, 256);
    EXPECT_EQ(fx.leftPedal().preparedRate, 44100.0);
    EXPECT_EQ(fx.rightPedal().tempo, 90.0);
    EXPECT_EQ(fx.rightPedal().params[1], 0.75f);
}

TEST(PedalEffect, ResetKeepsBypassWithoutAFadeAndLeavesNoTail) {
    struct Case {
        bool bypassed;
    };
    for (const auto& c : {Case{false}, Case{true}}) {
        Fx fx = makeFx();
        fx.setParam(0, 0.6f);
        fx.setTempo(100.0);
        fx.prepare(96000.0, 64);
        std::vector<float> l(64, 0.0f), r(64, 0.0f);
        fx.process(l.data(), r.data(), 64);
        // Samples have already run, so this bypass change would normally start a fade. The reset
        // must drop that fade but keep the bypass state, which is why the very first output below
        // is already exact.
        fx.setBypass(c.bypassed);
        fx.reset();
        EXPECT_EQ(fx.isBypassed(), c.bypassed);
        EXPECT_EQ(fx.leftPedal().preparedRate, 96000.0);
        EXPECT_EQ(fx.leftPedal().tempo, 100.0);
        EXPECT_EQ(fx.leftPedal().params[0], 0.6f);
        std::vector<float> x = {0.5f, 0.5f};
        fx.process(x.data(), nullptr, 2);
        // Bypassed: the input exactly. Not bypassed: the new pedal's first
        // samples (count 1, 2), not the old pedal's 65, 66.
        EXPECT_EQ(x[0], c.bypassed ? 0.5f : 1.5f);
        EXPECT_EQ(x[1], c.bypassed ? 0.5f : 2.5f);
    }
}

TEST(PedalEffect, ChannelsRunIndependentlyAndANullRightStandsStill) {
    Fx fx = makeFx();
    std::vector<float> l(8, 0.0f), r(8, 0.0f);
    fx.process(l.data(), r.data(), 8);
    EXPECT_EQ(l[7], 8.0f);
    EXPECT_EQ(r[7], 8.0f);
    // The left buffer still holds earlier output, so only the sample counts are checked here. A
    // null right buffer must leave that pedal at 8.
    fx.process(l.data(), nullptr, 8);
    EXPECT_EQ(fx.leftPedal().count, 16);
    EXPECT_EQ(fx.rightPedal().count, 8);
    // Zeroed again so that r[0] is the count alone: the right pedal resumes at 9, having missed
    // the left-only block.
    std::fill(r.begin(), r.end(), 0.0f);
    fx.process(nullptr, r.data(), 8);
    EXPECT_EQ(r[0], 9.0f);
    EXPECT_EQ(fx.leftPedal().count, 16);
    // Zero and negative lengths must not advance either pedal, so the right count stays at 8 + 8 =
    // 16.
    fx.process(l.data(), r.data(), 0);
    fx.process(l.data(), r.data(), -3);
    EXPECT_EQ(fx.rightPedal().count, 16);
}

TEST(PedalEffect, BypassGoesToBothChannels) {
    Fx fx = makeFx();
    // No sample has run yet, so bypass takes hold without a fade and the first output equals the
    // input.
    fx.setBypass(true);
    EXPECT_TRUE(fx.isBypassed());
    EXPECT_TRUE(fx.rightPedal().isBypassed());
    float l = 0.25f, r = -0.25f;
    fx.process(&l, &r, 1);
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, -0.25f);
}

TEST(PedalEffect, ProcessAllocatesNothing) {
    Fx fx = makeFx();
    std::vector<float> l(64, 0.1f), r(64, 0.2f);
    const long n = vesh::test::countAllocations([&] {
        for (int b = 0; b < 10; ++b) {
            fx.process(l.data(), r.data(), 64);
            fx.setParam(1, 0.3f);
            // Bypass flips after every block of 64 samples, shorter than the 384-sample fade at 48
            // kHz, so later blocks run in the middle of a fade. Parameter and bypass changes are
            // inside the counted region too.
            fx.setBypass(b % 2 == 0);
        }
    });
    EXPECT_EQ(n, 0);
}

}  // namespace
