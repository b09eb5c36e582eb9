/*
 * Plays a guitar-like signal through a whole engine and changes the kernel mode while it runs.
 * After a request the engine replays recorded input into the path that was not running, then
 * crossfades over 720 samples, and status().modeSwitching stays true until that is over. The fade
 * starts without a replay when both paths already run or nothing is recorded. Outputs are compared
 * with an engine that plays the generic graph throughout, and two tests count allocations.
 */
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/nam/dense_kernel.h"
#include "tests/support/alloc_counter.h"
#include "tests/engine/amp/kernel_modes_test_support.h"

namespace vesh {
namespace {

using nlohmann::json;
using test::fusedAmpModel;
using test::impl;
using test::loadDocs;
using test::render;

constexpr int kBlock = 64;
constexpr int kModeLength = 720;

// A macro, because GTEST_SKIP returns from the function it is written in; inside a helper it would
// leave the test running. The last statement has no semicolon, so the caller supplies it.
#define SKIP_UNLESS_FUSED_PLAYS()                                                                       \
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "this CPU lacks AVX2/FMA";                     \
    if (test::fusedDisabledHere()) GTEST_SKIP() << "VESH_DISABLE_FUSED is set in this environment"

struct Rig {
    json eco = fusedAmpModel("crunch", "eco", 21);
    std::unique_ptr<AmpEngine> engine = createAmpEngine();

    Rig() {
        // Comes before the load: a channel built earlier would have no fused kernel to switch to.
        engine->enableKernelSwitching();
        loadDocs(*engine, 0, eco, json());
    }
    AmpEngineImpl& e() { return impl(*engine); }
    // Processes [from, to) of in into out in host blocks.
    void play(const std::vector<float>& in, std::vector<float>& out, size_t from, size_t to) {
        for (size_t pos = from; pos < to; pos += kBlock) {
            const int n = static_cast<int>(std::min<size_t>(kBlock, to - pos));
            engine->process(in.data() + pos, out.data() + pos, n);
        }
    }
    // Plays until the running mode switch is over; returns where it ended.
    size_t playUntilSettled(const std::vector<float>& in, std::vector<float>& out, size_t from) {
        // modeSwitching is also true while a request waits for its turn. The status is read
        // between whole blocks, so the position returned can lie up to a block after the fade's
        // real end.
        size_t pos = from;
        while (engine->status().modeSwitching && pos < in.size()) {
            play(in, out, pos, pos + kBlock);
            pos += kBlock;
        }
        return pos;
    }
};

std::vector<float> genericReference(const json& eco, const std::vector<float>& in) {
    // Neither switching nor fused kernels are enabled here, so this engine stays on the generic
    // graph.
    auto engine = createAmpEngine();
    loadDocs(*engine, 0, eco, json());
    return render(*engine, in, kBlock);
}

// 0 -> 1 -> 2 -> 0 while playing: modes 0 and 1 sound like the generic graph
// throughout, the difference mode is near silence, and the fades in and out
// of it are smooth.
TEST(KernelModeSwitch, LiveRoundTripIsClickFree) {
    SKIP_UNLESS_FUSED_PLAYS();
    Rig rig;
    const std::vector<float> in = test::guitarish(48000);
    const std::vector<float> ref = genericReference(rig.eco, in);
    std::vector<float> out(in.size(), 0.0f);
    float peak = 0.0f;
    for (float v : ref) peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 0.05f);

    // 9600 samples are 150 blocks, which gives the first switch some history to replay.
    rig.play(in, out, 0, 9600);
    rig.engine->setKernelMode(KernelMode::Fused);
    rig.play(in, out, 9600, 9600 + kBlock);
    EXPECT_EQ(rig.e().modes().state(), KernelModeSwitcher::State::Replaying) << "0 -> 1 replays the history into the fused kernel first";
    const size_t fusedFrom = rig.playUntilSettled(in, out, 9600 + kBlock);
    EXPECT_EQ(rig.engine->status().kernelMode, KernelMode::Fused);
    rig.play(in, out, fusedFrom, 19200);
    EXPECT_LT(test::maxAbsDiff(out, ref, 0, 19200), 1e-4f * peak) << "modes 0 and 1 and the fade between";

    rig.engine->setKernelMode(KernelMode::Difference);
    rig.play(in, out, 19200, 19200 + kBlock);
    EXPECT_EQ(rig.e().modes().state(), KernelModeSwitcher::State::Replaying) << "1 -> 2 replays the history into the generic graph first";
    const size_t diffFrom = rig.playUntilSettled(in, out, 19200 + kBlock);
    EXPECT_EQ(rig.engine->status().kernelMode, KernelMode::Difference);
    // Leaves more than 720 settled samples to measure the level over.
    ASSERT_LT(diffFrom + kModeLength, 33600u);
    rig.play(in, out, diffFrom, 33600);
    // An RMS ratio of 1e-4 is 80 dB below the generic output.
    EXPECT_LT(test::rms(out, diffFrom, 33600), 1e-4 * test::rms(ref, diffFrom, 33600)) << "difference mode";

    rig.engine->setKernelMode(KernelMode::Generic);
    rig.play(in, out, 33600, 33600 + kBlock);
    EXPECT_EQ(rig.e().modes().state(), KernelModeSwitcher::State::Crossfading) << "2 -> 0 fades at once: both paths already run";
    const size_t genericFrom = rig.playUntilSettled(in, out, 33600 + kBlock);
    // The 720-sample fade takes 11.25 blocks, so it is over after 12, at 768 samples; the bound
    // allows 784.
    EXPECT_LE(genericFrom, 33600u + kModeLength + kBlock);
    rig.play(in, out, genericFrom, in.size());
    EXPECT_EQ(rig.engine->status().kernelMode, KernelMode::Generic);
    EXPECT_LT(test::maxAbsDiff(out, ref, genericFrom, in.size()), 1e-4f * peak) << "back on the generic graph";

    // The fades into and out of the difference are raised cosines over 720
    // samples: no step in the output is much larger than the signal's own.
    EXPECT_LT(test::largestStep(out, 0, out.size()), test::largestStep(ref, 0, ref.size()) + 0.01f * peak);
    EXPECT_EQ(engineFaultCount(*rig.engine), 0);
}

// The fade follows sig(from) + w * (sig(to) - sig(from)) with the raised
// cosine w of the 720-sample mode fade; measured on the 2 -> 0 fade, which
// starts on the sub-block after the request.
TEST(KernelModeSwitch, FadeFollowsTheRaisedCosine) {
    SKIP_UNLESS_FUSED_PLAYS();
    Rig rig;
    const std::vector<float> in = test::guitarish(24000);
    const std::vector<float> ref = genericReference(rig.eco, in);
    std::vector<float> out(in.size(), 0.0f);
    // Nothing has been played yet, so this first change fades without a replay and is over well
    // before sample 9600.
    rig.engine->setKernelMode(KernelMode::Difference);
    rig.play(in, out, 0, 9600);
    ASSERT_EQ(rig.engine->status().kernelMode, KernelMode::Difference);
    ASSERT_FALSE(rig.engine->status().modeSwitching);
    rig.engine->setKernelMode(KernelMode::Generic);
    rig.play(in, out, 9600, 9600 + kModeLength + 512);
    for (int j = 0; j < kModeLength + 512; ++j) {
        const size_t i = static_cast<size_t>(9600 + j);
        // With j + 1 the last fade sample, j = 719, reaches w = 1, and j = 359 gives 0.5. The 512
        // samples after the fade keep w = 1, so they must match the reference itself.
        const double t = std::min(1.0, (j + 1) / static_cast<double>(kModeLength));
        const float w = static_cast<float>(0.5 - 0.5 * std::cos(M_PI * t));
        // sig(2) is near 0 and sig(0) is the generic output.
        ASSERT_NEAR(out[i], w * ref[i], 2e-4f) << "fade sample " << j;
    }
}

TEST(KernelModeSwitch, NothingRecordedMeansAFadeWithoutReplay) {
    SKIP_UNLESS_FUSED_PLAYS();
    Rig rig;
    const std::vector<float> in = test::guitarish(4800);
    std::vector<float> out(in.size());
    rig.engine->setKernelMode(KernelMode::Fused);
    rig.play(in, out, 0, kBlock);
    EXPECT_EQ(rig.e().modes().state(), KernelModeSwitcher::State::Crossfading);
    // Stops at sample 656 with 64 of the fade's 720 samples left, so the switch must still be
    // running; the next block ends it exactly.
    rig.play(in, out, kBlock, kModeLength - kBlock);
    EXPECT_TRUE(rig.engine->status().modeSwitching);
    rig.play(in, out, kModeLength - kBlock, kModeLength);
    const EngineStatus s = rig.engine->status();
    EXPECT_EQ(s.kernelMode, KernelMode::Fused);
    EXPECT_FALSE(s.modeSwitching);
}

TEST(KernelModeSwitch, ReplayCatchesUpAtThreeTimesTheBlock) {
    SKIP_UNLESS_FUSED_PLAYS();
    Rig rig;
    const std::vector<float> in = test::guitarish(48000);
    std::vector<float> out(in.size());
    // 20480 samples overfill the 16384-sample ring, so the replay reads from a ring that has
    // already wrapped.
    rig.play(in, out, 0, 16384 + 4096);
    rig.engine->setKernelMode(KernelMode::Fused);
    rig.play(in, out, 20480, 20480 + kBlock);
    // Replay from one receptive field back; each 64-sample step replays 192.
    const std::uint64_t behind = rig.e().modes().historyCount() - rig.e().modes().replayPos();
    const std::uint64_t field = static_cast<std::uint64_t>(rig.engine->slotAt(0)->models[0]->receptiveField());
    // The first step added 64 new samples and replayed 192, so the gap is already 128 samples
    // smaller than the field.
    EXPECT_EQ(behind, field + kBlock - 3 * kBlock);
    const size_t end = rig.playUntilSettled(in, out, 20480 + kBlock);
    // Counts from the request. Each step closes the gap by 128, so a field of 4000 would take 32
    // steps, one spare and 12 blocks for the fade: at most 45.
    const size_t steps = (end - 20480) / kBlock;
    // About field / 128 replay steps, then 720 / 32 fade samples' worth.
    EXPECT_LE(steps, (field + 127) / 128 + 1 + (kModeLength + kBlock - 1) / kBlock);
}

TEST(KernelModeSwitch, ResetEndsAReplay) {
    SKIP_UNLESS_FUSED_PLAYS();
    Rig rig;
    const std::vector<float> in = test::guitarish(9600);
    std::vector<float> out(in.size());
    rig.play(in, out, 0, 8000);
    rig.engine->setKernelMode(KernelMode::Fused);
    rig.play(in, out, 8000, 8000 + kBlock);
    ASSERT_EQ(rig.e().modes().state(), KernelModeSwitcher::State::Replaying);
    // reset() drops the replay and the history and lands in the requested mode at once, without a
    // fade.
    rig.engine->reset();
    EXPECT_EQ(rig.e().modes().state(), KernelModeSwitcher::State::Idle);
    EXPECT_EQ(rig.e().modes().historyCount(), 0u);
    const EngineStatus s = rig.engine->status();
    EXPECT_EQ(s.kernelMode, KernelMode::Fused);
    EXPECT_FALSE(s.modeSwitching);
}

TEST(KernelModeSwitch, ResetDuringAReplayAllocatesNothing) {
    SKIP_UNLESS_FUSED_PLAYS();
    Rig rig;
    // At 44100 Hz the core runs behind the rate bridge, so reset() is counted with the bridge in
    // use.
    rig.engine->prepare(44100.0, 256);
    const std::vector<float> in = test::guitarish(8000, 44100.0);
    std::vector<float> out(in.size());
    rig.play(in, out, 0, 6000);
    rig.engine->setKernelMode(KernelMode::Fused);
    rig.play(in, out, 6000, 6000 + kBlock);
    ASSERT_EQ(rig.e().modes().state(), KernelModeSwitcher::State::Replaying);
    EXPECT_EQ(test::countAllocations([&] { rig.engine->reset(); }), 0);
}

TEST(KernelModeSwitch, WaitsForASlotCrossfade) {
    SKIP_UNLESS_FUSED_PLAYS();
    Rig rig;
    loadDocs(*rig.engine, 1, fusedAmpModel("lead", "eco", 22), json());
    const std::vector<float> in = test::guitarish(9600);
    std::vector<float> out(in.size());
    rig.play(in, out, 0, 2048);
    rig.engine->selectSlot(1);
    // One block gets the slot crossfade going, so the mode request below arrives while it runs.
    rig.play(in, out, 2048, 2048 + kBlock);
    ASSERT_TRUE(rig.e().switching());
    rig.engine->setKernelMode(KernelMode::Fused);
    // Ends 1152 samples after the slot change, with its crossfade still running; the 128 samples
    // played next carry it past its end.
    rig.play(in, out, 2048 + kBlock, 2048 + 1152);
    EXPECT_TRUE(rig.engine->status().modeSwitching) << "pending";
    EXPECT_EQ(rig.e().modes().state(), KernelModeSwitcher::State::Idle) << "the slot crossfade is still running";
    rig.play(in, out, 2048 + 1152, 2048 + 1280);
    EXPECT_FALSE(rig.e().switching());
    EXPECT_EQ(rig.e().modes().state(), KernelModeSwitcher::State::Replaying) << "started once the slot crossfade ended";
}

// Every mode switch, with knob ramps in between and behind the rate bridge,
// runs on buffers sized before playing.
TEST(KernelModeSwitch, SwitchingAllocatesNothing) {
    SKIP_UNLESS_FUSED_PLAYS();
    Rig rig;
    rig.engine->prepare(44100.0, 256);
    const std::vector<float> in = test::guitarish(44100, 44100.0);
    std::vector<float> out(in.size());
    rig.play(in, out, 0, 4096);
    const long allocations = test::countAllocations([&] {
        size_t pos = 4096;
        // Starting from mode 0, this order makes each of the six possible changes once: 0 to 1, 1
        // to 2, 2 to 0, 0 to 2, 2 to 1 and 1 to 0.
        for (unsigned mode : {1u, 2u, 0u, 2u, 1u, 0u}) {
            rig.engine->setKernelMode(static_cast<KernelMode>(mode));
            // The values run 0.2, 0.3, 0.1, 0.3, 0.2, 0.1; none repeats the one before, so the
            // knob really moves again at each later switch.
            rig.engine->setKnob(0, 0.1f * static_cast<float>(mode + 1));
            rig.play(in, out, pos, pos + 256);
            // The switch must be over before the mode is checked, because status reports the new
            // mode only once it has settled.
            pos = rig.playUntilSettled(in, out, pos + 256);
            EXPECT_EQ(rig.engine->status().kernelMode, static_cast<KernelMode>(mode));
        }
    });
    EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace vesh
