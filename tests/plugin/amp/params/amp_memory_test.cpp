#include "plugin/amp/params/amp_memory.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <thread>

#include "tests/plugin/amp/params/amp_memory_test_fixture.h"

namespace {

using namespace OlvarenVesh;
using vesh::test::memoryTestModel;

constexpr int kClean = 0, kLead = 1, kPackaged = 2;

TEST(AmpMemory, AccessOutsideTheTableReadsFallbacksAndWritesNothing) {
    AmpMemory memory;
    for (auto& cell : memory.cells) cell = 0x12345678u;
    const AmpMemory before = memory;
    struct Case {
        int a, b;
    };
    const Case knobCases[] = {{-1, 0}, {32, 0}, {0, -1}, {0, 12}};
    for (const auto& c : knobCases) {
        EXPECT_EQ(slotKnob(memory, c.a, c.b), 0.5f) << c.a << "," << c.b;
        setSlotKnob(memory, c.a, c.b, 0.9f);
    }
    const Case switchCases[] = {{-1, 0}, {32, 0}, {0, -1}, {0, 4}};
    for (const auto& c : switchCases) {
        EXPECT_EQ(groupSwitch(memory, c.a, c.b), 0.0f) << c.a << "," << c.b;
        setGroupSwitch(memory, c.a, c.b, 0.9f);
    }
    for (int g : {-1, 32}) {
        EXPECT_EQ(lastSlotOfGroup(memory, g), -1);
        setLastSlotOfGroup(memory, g, 3);
    }
    EXPECT_EQ(memory.cells, before.cells);

    setSlotKnob(memory, 31, 11, 0.25f);
    setLastSlotOfGroup(memory, 31, -1);
    setGroupSwitch(memory, 31, 3, 1.0f);
    EXPECT_EQ(memory.cells[383], std::bit_cast<std::uint32_t>(0.25f));
    EXPECT_EQ(memory.cells[415], 0xFFFFFFFFu);
    EXPECT_EQ(memory.cells[543], std::bit_cast<std::uint32_t>(1.0f));
}

TEST(AmpMemory, ResetAndDefaultSwitchPositions) {
    const AmpParamModel model = memoryTestModel();
    const int plexi = model.groupIndexByKey("plexi");
    const int packaged = model.groupIndexByKey("com.v");
    float values[12];
    for (int k = 0; k < 12; ++k) values[k] = 0.1f * k;
    AmpMemory memory;
    resetAmpMemory(memory, model, values, kLead);
    for (int s : {0, 17, 31}) EXPECT_EQ(slotKnob(memory, s, 11), values[11]);
    EXPECT_EQ(lastSlotOfGroup(memory, plexi), kLead);
    EXPECT_EQ(lastSlotOfGroup(memory, packaged), kPackaged);
    EXPECT_EQ(lastSlotOfGroup(memory, 2), -1);

    resetAmpMemory(memory, model, values, 7);   // no such slot: first slots stay
    EXPECT_EQ(lastSlotOfGroup(memory, plexi), kClean);

    AmpParamModel::defaultSwitchPositions(memory, model);
    EXPECT_EQ(groupSwitch(memory, packaged, 0), 0.33333334f);
    EXPECT_EQ(groupSwitch(memory, packaged, 1), 0.0f);
    EXPECT_EQ(groupSwitch(memory, plexi, 0), 0.0f);
}

TEST(AmpMemory, SwapSlotKnobsKeepsSharedKnobsAcrossChannels) {
    const AmpParamModel model = memoryTestModel();
    AmpMemory memory;
    const float start[12] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    resetAmpMemory(memory, model, start, kClean);
    // What the lead channel was left at.
    setSlotKnob(memory, kLead, 0, 0.2f);   // drive
    setSlotKnob(memory, kLead, 1, 0.9f);   // tone, unshared
    setSlotKnob(memory, kLead, 2, 0.5f);   // bass, shared with clean's unshared bass

    // On clean: gain 0.7, bass 0.3.
    float values[12] = {0.7f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const std::uint32_t mask = swapSlotKnobs(memory, model, kClean, kLead, values);
    EXPECT_EQ(values[0], 0.7f);   // drive takes the old channel's gain, not its own 0.2
    EXPECT_EQ(values[1], 0.9f);   // unshared: remembered value
    EXPECT_EQ(values[2], 0.3f);   // shared on the new channel, found by name on the old
    EXPECT_EQ(mask, 0b110u);      // drive already held 0.7
    EXPECT_EQ(slotKnob(memory, kClean, 0), 0.7f);
    EXPECT_EQ(slotKnob(memory, kClean, 1), 0.3f);
    EXPECT_EQ(lastSlotOfGroup(memory, model.groupOfSlot(kLead)), kLead);

    // Back to clean: its bass is unshared, so it returns to its own 0.3;
    // values that do not change leave their bit clear.
    values[0] = 0.7f;
    values[1] = 0.3f;
    const std::uint32_t back = swapSlotKnobs(memory, model, kLead, kClean, values);
    EXPECT_EQ(values[0], 0.7f);
    EXPECT_EQ(values[1], 0.3f);
    EXPECT_EQ(back, 0u);
    EXPECT_EQ(values[2], 0.3f);   // beyond the new slot's knobs: untouched

    // A NaN counts as no change.
    setSlotKnob(memory, kPackaged, 1, std::numeric_limits<float>::quiet_NaN());
    float other[12] = {0.7f, 0.4f};
    EXPECT_EQ(swapSlotKnobs(memory, model, kClean, kPackaged, other), 0u);
    EXPECT_EQ(other[1], 0.4f);

    // An invalid new slot: the old values are still stored.
    float lost[12] = {0.11f};
    EXPECT_EQ(swapSlotKnobs(memory, model, kClean, 3, lost), 0u);
    EXPECT_EQ(slotKnob(memory, kClean, 0), 0.11f);
}

TEST(AmpMemory, SwapGroupSwitchesOnlyBetweenAmps) {
    const AmpParamModel model = memoryTestModel();
    AmpMemory memory;
    const float start[12] = {};
    resetAmpMemory(memory, model, start, kClean);
    AmpParamModel::defaultSwitchPositions(memory, model);
    const int packaged = model.groupIndexByKey("com.v");

    float switches[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    EXPECT_EQ(swapGroupSwitches(memory, model, kClean, kLead, switches), 0u);   // same amp
    EXPECT_EQ(switches[2], 0.6f);

    const std::uint32_t mask = swapGroupSwitches(memory, model, kLead, kPackaged, switches);
    EXPECT_EQ(mask, 0b1111u);
    EXPECT_EQ(switches[0], 0.33333334f);
    EXPECT_EQ(switches[1], 0.0f);
    EXPECT_EQ(groupSwitch(memory, model.groupOfSlot(kLead), 3), 0.8f);

    setGroupSwitch(memory, packaged, 1, 1.0f);
    switches[1] = 1.0f;
    EXPECT_EQ(swapGroupSwitches(memory, model, kPackaged, kClean, switches), 0b1111u);
    EXPECT_EQ(switches[3], 0.8f);
    EXPECT_EQ(groupSwitch(memory, packaged, 1), 1.0f);
    EXPECT_EQ(swapGroupSwitches(memory, model, kClean, -1, switches), 0u);
}

// Runs f with flush-to-zero and denormals-are-zero set, as on the audio
// thread, and restores the caller's mode.
template <class F>
void withFtzDaz(F f) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040u);
    f();
    _mm_setcsr(saved);
}

TEST(AmpMemory, LastSlotCellsSurviveFtzDaz) {
    const AmpParamModel model = memoryTestModel();
    const int plexi = model.groupIndexByKey("plexi");
    const int packaged = model.groupIndexByKey("com.v");
    float values[12] = {0.6f, 0.4f, 0.5f};
    std::string blob;
    AmpMemory restored;
    std::int32_t flushedProbe = -1;
    withFtzDaz([&] {
        // The mode is really on: a float operation on slot index 1's bit
        // pattern gives 0.
        volatile float probe = std::bit_cast<float>(std::int32_t{1});
        flushedProbe = std::bit_cast<std::int32_t>(probe + 0.0f);

        AmpMemory memory;
        resetAmpMemory(memory, model, values, kLead);
        AmpMemory copy = memory;   // a plain copy, as components hand memories around
        float switches[4] = {};
        swapSlotKnobs(copy, model, kLead, kPackaged, values);
        swapGroupSwitches(copy, model, kLead, kPackaged, switches);
        blob = writeAmpMemory(model, copy, kPackaged, values);
        restoreAmpMemory(model, 4, blob, kPackaged, values, restored);
        EXPECT_EQ(lastSlotOfGroup(copy, plexi), kLead);
        EXPECT_EQ(lastSlotOfGroup(copy, packaged), kPackaged);
    });
    EXPECT_EQ(flushedProbe, 0);
    EXPECT_EQ(lastSlotOfGroup(restored, plexi), kLead);
    EXPECT_EQ(lastSlotOfGroup(restored, packaged), kPackaged);
    EXPECT_NE(blob.find(std::string("\x0A\x00\x00\x00plexi_lead", 14)), std::string::npos);
}

// The message thread writes cells while the audio thread, under FTZ/DAZ,
// swaps channels. Every value the audio thread reads is one that was
// written, whole; a ThreadSanitizer build also sees that no access races.
TEST(AmpMemory, CellsTakeWritesFromAnotherThreadWhileChannelsSwap) {
    const AmpParamModel model = memoryTestModel();
    const int plexi = model.groupIndexByKey("plexi");
    AmpMemory memory;
    const float initial[12] = {0.5f, 0.5f};
    resetAmpMemory(memory, model, initial, kClean);
    constexpr int kRounds = 20000;
    std::atomic<bool> started{false}, done{false};
    std::thread messageThread([&] {
        started.store(true, std::memory_order_release);
        for (int i = 0; !done.load(std::memory_order_acquire); ++i) {
            setSlotKnob(memory, kPackaged, 1, i % 2 ? 0.25f : 0.75f);  // "treble": only the packaged slot has it
            setLastSlotOfGroup(memory, plexi, i % 2 ? kClean : kLead);
        }
    });
    while (!started.load(std::memory_order_acquire)) std::this_thread::yield();
    int unexpected = 0;
    withFtzDaz([&] {
        for (int i = 0; i < kRounds; ++i) {
            float values[12] = {0.5f, 0.5f};
            swapSlotKnobs(memory, model, kClean, kPackaged, values);
            if (values[1] != 0.5f && values[1] != 0.25f && values[1] != 0.75f) ++unexpected;
            const std::int32_t last = lastSlotOfGroup(memory, plexi);
            if (last != kClean && last != kLead) ++unexpected;
        }
    });
    done.store(true, std::memory_order_release);
    messageThread.join();
    EXPECT_EQ(unexpected, 0);
}

}  // namespace
