#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/pedals/delay_pedal.h"
#include "dsp/pedals/pedal_effect.h"
#include "plugin/fx/ported_fx.h"
#include "tests/plugin/chain/chain_test_support.h"
#include "tests/support/alloc_counter.h"

namespace {

using chain_test::WorkerPause;
using chain_test::waitUntil;
using OlvarenVesh::IFxEffect;
using OlvarenVesh::makeFxSlot;
using OlvarenVesh::PortedFx;
using DelayFx = vesh::dsp::PedalEffect<DelayPedal>;

constexpr int kBlock = 64;

const DelayFx& delayOf(IFxEffect& slot) { return dynamic_cast<const DelayFx&>(*dynamic_cast<PortedFx&>(slot).effect()); }

// A delay slot with a 20 ms (960-sample) echo, its sync off.
std::unique_ptr<IFxEffect> shortDelay() {
    auto slot = makeFxSlot(5);
    slot->setKnob(0, 0.0f);
    slot->setKnob(4, 0.0f);
    slot->prepare(48000.0, kBlock);
    return slot;
}

void playImpulse(IFxEffect& slot) {
    std::vector<float> l(kBlock, 0.0f), r(kBlock, 0.0f);
    l[0] = r[0] = 1.0f;
    slot.process(l.data(), r.data(), kBlock);
}

// Peak of the output over silent input.
float silentPeak(IFxEffect& slot, int blocks) {
    float peak = 0.0f;
    std::vector<float> l(kBlock), r(kBlock);
    for (int b = 0; b < blocks; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        slot.process(l.data(), r.data(), kBlock);
        for (int i = 0; i < kBlock; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    }
    return peak;
}

TEST(FxSlotReset, RunsOnTheWorkerAndClearsTheEffect) {
    auto slot = shortDelay();
    playImpulse(*slot);
    {
        WorkerPause pause;
        slot->requestReset();
        EXPECT_FALSE(slot->isIdle());
        slot->requestReset();
        // The held worker is the only thread that may run the reset.
        EXPECT_FALSE(slot->isIdle());
    }
    ASSERT_TRUE(waitUntil([&] { return slot->isIdle(); }));
    // The echo on its way went with the reset.
    EXPECT_EQ(silentPeak(*slot, 40), 0.0f);
}

TEST(FxSlotReset, KnobsAndTempoWaitForTheFirstProcessAfterTheReset) {
    auto slot = shortDelay();
    slot->setKnob(4, 1.0f);  // sync, so the tempo shows in the delay time
    ASSERT_EQ(delayOf(*slot).leftPedal().tempoBpm(), 120.0);
    {
        WorkerPause pause;
        slot->requestReset();
        slot->setKnob(1, 0.9f);
        slot->setTempo(90.0);
        EXPECT_EQ(delayOf(*slot).getParam(3), 0.5f);
        EXPECT_EQ(delayOf(*slot).leftPedal().tempoBpm(), 120.0);
    }
    ASSERT_TRUE(waitUntil([&] { return slot->isIdle(); }));
    EXPECT_EQ(delayOf(*slot).getParam(3), 0.5f);
    EXPECT_EQ(delayOf(*slot).leftPedal().tempoBpm(), 120.0);
    std::vector<float> l(kBlock, 0.0f), r(kBlock, 0.0f);
    slot->process(l.data(), r.data(), kBlock);
    EXPECT_EQ(delayOf(*slot).getParam(3), 0.9f);
    EXPECT_EQ(delayOf(*slot).getParam(0), 1.0f);
    for (const DelayPedal* p : {&delayOf(*slot).leftPedal(), &delayOf(*slot).rightPedal()}) {
        EXPECT_EQ(p->tempoBpm(), 90.0);
        EXPECT_TRUE(p->sync());
    }
    // Applied once: idle again, later knobs act at once.
    slot->setKnob(1, 0.2f);
    EXPECT_EQ(delayOf(*slot).getParam(3), 0.2f);
}

TEST(FxSlotReset, PrepareDropsAResetThatHasNotRun) {
    auto slot = shortDelay();
    {
        WorkerPause pause;
        slot->requestReset();
        slot->prepare(48000.0, kBlock);
        EXPECT_TRUE(slot->isIdle());
        playImpulse(*slot);
    }
    // A pass of the worker after the slot's turn: the pause is registered
    // after the slot, so holding it means the slot's run() has been called.
    { WorkerPause after; }
    EXPECT_TRUE(slot->isIdle());
    // No reset ran: the echo of the impulse still comes.
    EXPECT_GT(silentPeak(*slot, 40), 0.1f);
}

TEST(FxSlotReset, ResetOnTheMainThreadEndsAPendingRequest) {
    auto slot = shortDelay();
    playImpulse(*slot);
    {
        WorkerPause pause;
        slot->requestReset();
        slot->reset();
        EXPECT_TRUE(slot->isIdle());
    }
    EXPECT_EQ(silentPeak(*slot, 40), 0.0f);
}

TEST(FxSlotReset, AudioThreadCallsAllocateNothing) {
    for (int type = 1; type <= 7; ++type) {
        auto slot = makeFxSlot(type);
        slot->prepare(48000.0, kBlock);
        std::vector<float> l(kBlock), r(kBlock);
        WorkerPause pause;  // no reset on the worker while counting
        const long n = vesh::test::countAllocations([&] {
            for (int b = 0; b < 40; ++b) {
                for (int i = 0; i < kBlock; ++i) l[i] = r[i] = 0.3f * std::sin(0.05f * static_cast<float>(b * kBlock + i));
                for (int k = 0; k < 6; ++k) slot->setKnob(k, 0.025f * static_cast<float>(b + k));
                slot->setTempo(100.0 + b);
                if (slot->isIdle()) slot->process(l.data(), b % 2 == 0 ? r.data() : nullptr, kBlock);
            }
            slot->requestReset();
            slot->setKnob(0, 0.4f);
            slot->setTempo(80.0);
            (void)slot->isIdle();
        });
        EXPECT_EQ(n, 0) << type;
    }
}

// Slots built and destroyed while the worker runs and resets are pending or
// in progress; meant for the sanitizer build, where a reset touching a
// destroyed slot or a leaked effect fails the run.
TEST(FxSlotReset, SlotsComeAndGoWhileTheWorkerResets) {
    auto keeper = makeFxSlot(1);  // keeps the worker thread alive throughout
    std::vector<float> l(kBlock, 0.2f), r(kBlock, -0.2f);
    int resetsSeen = 0;
    for (int i = 0; i < 140; ++i) {
        auto slot = makeFxSlot(1 + i % 7);
        slot->prepare(48000.0, kBlock);
        slot->process(l.data(), r.data(), kBlock);
        slot->requestReset();
        if (i % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 11)));
        if (i % 5 == 0 && waitUntil([&] { return slot->isIdle(); })) {
            ++resetsSeen;
            slot->process(l.data(), r.data(), kBlock);
            slot->requestReset();
        }
        keeper->requestReset();
    }
    EXPECT_EQ(resetsSeen, 28);
}

}  // namespace
