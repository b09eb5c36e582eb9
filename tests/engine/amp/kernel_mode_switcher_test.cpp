/*
 * Drives the mode switcher on its own, without an engine. A helper fills its history ring with
 * numbered samples; the tests then request a mode, begin a replay and step it until the state
 * turns to the crossfade, which ends in the new mode. Because a sample's value is its index, the
 * replayed data shows exactly where in the history it came from.
 */
#include "engine/amp/kernel_mode_switcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vesh {
namespace {

using State = KernelModeSwitcher::State;

KernelModeSwitcher recorded(std::uint64_t samples, int coreBlock) {
    KernelModeSwitcher s;
    s.enable();
    s.size(coreBlock);
    std::vector<float> in(static_cast<size_t>(coreBlock));
    // The last block may be shorter, and for 0 samples nothing is recorded. Floats hold whole
    // numbers exactly up to 2^24, far above the 40000 used here.
    for (std::uint64_t done = 0; done < samples;) {
        const int k = static_cast<int>(std::min<std::uint64_t>(samples - done, static_cast<std::uint64_t>(coreBlock)));
        for (int j = 0; j < k; ++j) in[static_cast<size_t>(j)] = static_cast<float>(done + static_cast<std::uint64_t>(j));
        s.record(in.data(), k);
        done += static_cast<std::uint64_t>(k);
    }
    return s;
}

TEST(KernelModeSwitcher, RequestsNeedEnablingAndAValidMode) {
    KernelModeSwitcher s;
    s.request(KernelMode::Fused);
    EXPECT_EQ(s.requested(), KernelMode::Generic);
    EXPECT_FALSE(s.pending());
    s.enable();
    // 3 lies outside modes 0 to 2, so the request is dropped and the earlier one stands.
    s.request(static_cast<KernelMode>(3));
    EXPECT_EQ(s.requested(), KernelMode::Generic);
    s.request(KernelMode::Difference);
    EXPECT_TRUE(s.pending());
    // restart() takes over the pending mode at once, with no replay or fade.
    s.restart();
    EXPECT_EQ(s.current(), KernelMode::Difference);
    EXPECT_FALSE(s.pending());
}

TEST(KernelModeSwitcher, ReplayStartsOneReceptiveFieldBackWithinTheRingsMargin) {
    // The ring keeps five core blocks ahead of the replay: a receptive field
    // longer than the rest starts the replay that far back, no further.
    struct Case {
        std::uint64_t recorded, field;
        int coreBlock;
        std::uint64_t behind;
    };
    const Case cases[] = {
        {20000, 4000, 512, 4000},
        {3000, 4000, 512, 3000},
        {40000, 20000, 512, KernelModeSwitcher::kHistoryLength - 5 * 512},
        {40000, 20000, 64, KernelModeSwitcher::kHistoryLength - 5 * 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " at block " << c.coreBlock);
        KernelModeSwitcher s = recorded(c.recorded, c.coreBlock);
        s.request(KernelMode::Fused);
        s.beginReplay(c.field, c.coreBlock, true);
        EXPECT_EQ(s.state(), State::Replaying);
        // The distance is the smallest of the samples recorded, the receptive field and the ring
        // less five blocks, which are 2560 samples at block 512 and 320 at block 64.
        EXPECT_EQ(s.historyCount() - s.replayPos(), c.behind);
        EXPECT_TRUE(s.replayIntoFused());
    }
}

TEST(KernelModeSwitcher, ReplaysTheRecordedInputThreeStepsAtATimeThenFades) {
    KernelModeSwitcher s = recorded(1000, 64);
    s.request(KernelMode::Fused);
    s.beginReplay(400, 64, false);
    std::vector<float> heard;
    // Counts only the calls that leave replay work over: 192 + 192 + 16 make 400, and the third
    // call returns true.
    int calls = 0;
    while (!s.replay(64, 64, 2.0f, [&](float* in, float*, int n) { heard.insert(heard.end(), in, in + n); })) ++calls;
    EXPECT_EQ(calls, 2) << "192 samples per step: 400 take three steps";
    ASSERT_EQ(heard.size(), 400u);
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], 2.0f * static_cast<float>(600 + i)) << i;
    EXPECT_EQ(s.state(), State::Crossfading);

    const std::vector<float> generic(32, 1.0f), fused(32, 3.0f);
    std::vector<float> out(32);
    int pos = 0;
    while (s.state() == State::Crossfading) {
        // 720 samples take 22 steps of 32 and a last one of 16.
        const int k = std::min(32, s.modeLeft());
        s.crossfade(generic.data(), fused.data(), out.data(), k);
        const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * (pos + 1) / 720.0);
        // Inputs of 1 and 3 mix to 1 + 2w; out[0] is the fade sample at pos.
        EXPECT_NEAR(out[0], 1.0 + 2.0 * w, 1e-5);
        pos += k;
    }
    EXPECT_EQ(pos, 720);
    EXPECT_EQ(s.current(), KernelMode::Fused);
}

TEST(KernelModeSwitcher, NothingRecordedFadesAtOnceAndClearingEmptiesTheRing) {
    KernelModeSwitcher s = recorded(0, 64);
    s.request(KernelMode::Fused);
    s.beginReplay(400, 64, true);
    EXPECT_EQ(s.state(), State::Crossfading);
    KernelModeSwitcher t = recorded(5000, 64);
    t.clearHistory();
    EXPECT_EQ(t.historyCount(), 0u);
    for (float v : t.history()) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace vesh
