// The settle and maximum times of rebuilds, on a worker thread of the test's
// own and clocks the test moves: each step of 5 ms makes one whole worker
// pass, then plays 5 ms of audio, as the host would meanwhile.

#include <atomic>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/cab/stage/dsp_cab.h"
#include "plugin/chain/background_worker.h"
#include "tests/plugin/cab/stage/cab_stage_fixture.h"
#include "tests/support/fake_pass_clock.h"

namespace {

using OlvarenVesh::BackgroundWorker;
using OlvarenVesh::DspCab;

constexpr int64_t kMs = 1'000'000;
constexpr int kStepMs = 5;
constexpr int kStepSamples = 240;

class CabDebounce : public ::testing::Test {
protected:
    vesh::test::CabIrFolder folder;
    std::atomic<int64_t> nowNs{0};
    vesh::test::FakePassClock passClock;
    BackgroundWorker worker{passClock};
    DspCab cab{folder.irText(), &worker, [this] { return nowNs.load(); }};
    std::vector<float> in = std::vector<float>(kStepSamples, 0.5f);
    std::vector<float> left = std::vector<float>(kStepSamples), right = std::vector<float>(kStepSamples);

    void SetUp() override {
        // Two generated-filter mics: a level change re-mixes the cached IRs.
        cab.setCabCode(5);
        cab.setMic1Level(0.5f, false);
        cab.setMic2(true, 5, nullptr, 0.5f, false);
        cab.prepare(48000, kStepSamples);
    }

    // The worker is parked between steps; one period of its clock makes one
    // whole pass, which has ended when the worker parks again.
    void waitForPass() {
        if (HasFatalFailure()) return;  // one lost pass is enough to fail; do not wait for each
        ASSERT_TRUE(passClock.waitForWait(0));
        const std::size_t waits = passClock.periods().size();
        passClock.advance(OlvarenVesh::WorkerWake::kPeriod);
        ASSERT_TRUE(passClock.waitForWait(waits + 1)) << "the worker made no pass";
    }

    // Moves the clock to t ms, applies the change (if any), lets the worker
    // pass and plays a block; returns true when that pass published a build.
    template <class Change>
    bool step(int tMs, Change&& change) {
        nowNs = tMs * kMs;
        const uint64_t before = cab.publishedBuilds();
        change();
        waitForPass();
        cab.processStereo(in.data(), left.data(), right.data(), kStepSamples);
        return cab.publishedBuilds() > before;
    }
};

TEST_F(CabDebounce, ABurstRebuildsAbout150MsApartAndOnce40MsAfterItsEnd) {
    std::vector<int> builds;
    for (int t = 0; t <= 1300; t += kStepMs) {
        const bool changes = t % 10 == 0 && t < 1000;
        if (step(t, [&] {
                if (changes) cab.setMic1Level(0.2f + 0.0005f * static_cast<float>(t), false);
            }))
            builds.push_back(t);
    }
    ASSERT_GE(builds.size(), 6u);
    EXPECT_EQ(builds.front(), 150);
    for (size_t i = 1; i + 1 < builds.size(); ++i) {
        EXPECT_GE(builds[i] - builds[i - 1], 150) << i;
        EXPECT_LE(builds[i] - builds[i - 1], 170) << i;
    }
    EXPECT_EQ(builds.back(), 990 + 40);
}

TEST_F(CabDebounce, AChangeUndoneBeforeItsRebuildRebuildsNothing) {
    int builds = 0;
    for (int t = 0; t <= 300; t += kStepMs)
        builds += step(t, [&] {
            if (t == 0) cab.setMic1Level(0.9f, false);
            if (t == 20) cab.setMic1Level(0.5f, false);
        });
    EXPECT_EQ(builds, 0);
}

TEST_F(CabDebounce, AnEngineChangeAloneSkipsTheSettleTime) {
    // The clock stands still: only a build without settle time can start.
    EXPECT_TRUE(step(0, [&] { cab.setOption(true); }));
    EXPECT_FALSE(step(0, [] {}));
    EXPECT_FALSE(step(0, [&] { cab.setMic1Level(0.1f, false); }));
}

}  // namespace
