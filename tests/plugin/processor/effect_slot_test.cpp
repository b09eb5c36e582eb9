#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/processor/effect_slot.h"
#include "tests/plugin/processor/fake_fx_effect.h"
#include "tests/support/alloc_counter.h"

namespace {

using OlvarenVesh::EffectSlot;
using vesh::test::FakeFxMaker;

constexpr int kDelay = 5;
constexpr int kPhaser = 4;
constexpr int kCompressor = 1;

std::vector<float> ramp(int n) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = 0.01f * static_cast<float>(i + 1);
    return x;
}


void prepareWithFakes(EffectSlot& slot, std::shared_ptr<FakeFxMaker> maker, double rate, int block) {
    slot.prepare(rate, block, [maker](int kind) { return (*maker)(kind); });
}

// Samples of one-sample blocks until the fade stops moving.
int samplesUntilFadeIs(EffectSlot& slot, float target) {
    float x = 0.0f;
    int n = 0;
    while (slot.fade() != target && n < 100000) {
        slot.process(&x, nullptr, 1);
        ++n;
    }
    return n;
}

TEST(EffectSlot, EmptyAndUnknownKindsPassTheInputWithoutLatency) {
    for (int kind : {0, 8, 31}) {
        EffectSlot slot;
        slot.requestKind(kind);
        slot.setOn(true);
        slot.prepare(48000.0, 64);
        auto left = ramp(64);
        auto right = ramp(64);
        const auto expected = left;
        slot.process(left.data(), right.data(), 64);
        EXPECT_EQ(left, expected) << kind;
        EXPECT_EQ(right, expected) << kind;
        EXPECT_EQ(slot.latency(), 0) << kind;
        EXPECT_EQ(slot.activeEffect(), nullptr) << kind;
    }
}

TEST(EffectSlot, FadeTakesTenMilliseconds) {
    struct Case {
        double rate;
        int samples;
    };
    for (const Case& c : {Case{44100.0, 441}, Case{8000.0, 80}, Case{48000.0, 480}}) {
        auto maker = std::make_shared<FakeFxMaker>();
        EffectSlot slot;
        slot.requestKind(kDelay);
        prepareWithFakes(slot, maker, c.rate, 64);
        EXPECT_EQ(slot.fade(), 0.0f);
        slot.setOn(true);
        EXPECT_EQ(samplesUntilFadeIs(slot, 1.0f), c.samples) << c.rate;
        slot.setOn(false);
        EXPECT_EQ(samplesUntilFadeIs(slot, 0.0f), c.samples) << c.rate;
    }
}

TEST(EffectSlot, KindSwitchFadesOutResetsOldEffectAndFadesIn) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kDelay);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 44100.0, 64);
    ASSERT_EQ(slot.fade(), 1.0f);
    auto* delay = maker->ofKind(kDelay);
    auto* phaser = maker->ofKind(kPhaser);
    EXPECT_TRUE(slot.equalPower());

    slot.requestKind(kPhaser);
    EXPECT_EQ(slot.currentKind(), kDelay) << "an audible slot switches only once silent";
    EXPECT_EQ(samplesUntilFadeIs(slot, 0.0f), 441);
    EXPECT_EQ(delay->resetRequests, 0);
    EXPECT_EQ(slot.currentKind(), kDelay);

    EXPECT_EQ(samplesUntilFadeIs(slot, 1.0f), 441);
    EXPECT_EQ(slot.currentKind(), kPhaser);
    EXPECT_EQ(slot.activeEffect(), phaser);
    EXPECT_EQ(delay->resetRequests, 1);
    EXPECT_FALSE(slot.equalPower());
    EXPECT_EQ(phaser->tempo, 120.0);
}

TEST(EffectSlot, SwitchedOffSlotDelaysByTheEffectLatencyAlsoWhileFading) {
    auto maker = std::make_shared<FakeFxMaker>();
    maker->latency = 64;
    maker->gain = 1.0f;  // wet equals the delayed input, so every fade gain gives the same output
    EffectSlot slot;
    slot.requestKind(kCompressor);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 48000.0, 32);
    EXPECT_EQ(slot.latency(), 64);

    std::vector<float> input(2000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.05f * static_cast<float>(i)) + 0.001f * i;
    std::vector<float> output;
    std::vector<float> mixes;
    for (std::size_t start = 0; start < input.size(); start += 32) {
        // On, then fading out, then off.
        slot.setOn(start < 640);
        std::vector<float> block(input.begin() + start, input.begin() + start + 32);
        slot.process(block.data(), nullptr, 32);
        output.insert(output.end(), block.begin(), block.end());
        mixes.push_back(slot.fade());
    }
    EXPECT_TRUE(std::any_of(mixes.begin(), mixes.end(), [](float f) { return f > 0.0f && f < 1.0f; }));
    for (std::size_t i = 0; i < output.size(); ++i) {
        const float expected = i < 64 ? 0.0f : input[i - 64];
        ASSERT_NEAR(output[i], expected, 1e-6f) << i;
    }
}

TEST(EffectSlot, EqualPowerMixGlidesToHalfPower) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kDelay);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 48000.0, 64);
    EXPECT_NEAR(slot.mixer(0).coefficient, 0.0020811647, 1e-10);
    EXPECT_EQ(slot.mixer(0).dryGain, 0.0);
    EXPECT_EQ(slot.mixer(0).wetGain, 1.0);

    slot.setMix(0.5f);
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    for (int b = 0; b < 200; ++b) slot.process(l.data(), r.data(), 64);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_NEAR(slot.mixer(ch).dryGain, std::cos(std::numbers::pi / 4), 1e-6);
        EXPECT_NEAR(slot.mixer(ch).wetGain, std::cos(std::numbers::pi / 4), 1e-6);
    }
}

TEST(EffectSlot, LinearMixBlendsAndRampsAcrossOneBlock) {
    auto maker = std::make_shared<FakeFxMaker>();
    maker->gain = 3.0f;
    EffectSlot slot;
    slot.requestKind(kCompressor);
    slot.setOn(true);
    slot.setMix(0.5f);
    prepareWithFakes(slot, maker, 48000.0, 64);
    ASSERT_FALSE(slot.equalPower());

    auto x = ramp(64);
    auto y = x;
    slot.process(y.data(), nullptr, 64);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(y[i], 0.5f * x[i] + 0.5f * 3.0f * x[i], 1e-6f) << i;

    slot.setMix(1.0f);
    y = x;
    slot.process(y.data(), nullptr, 64);
    slot.setMix(0.0f);
    y = x;
    slot.process(y.data(), nullptr, 64);
    for (int i = 0; i < 64; ++i) {
        const float g = 1.0f - static_cast<float>(i + 1) / 64.0f;
        EXPECT_NEAR(y[i], x[i] + (3.0f * x[i] - x[i]) * g, 1e-6f) << i;
    }
}

TEST(EffectSlot, TempoOfZeroOrBelowIsIgnored) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kDelay);
    prepareWithFakes(slot, maker, 48000.0, 64);
    auto* delay = maker->ofKind(kDelay);
    EXPECT_EQ(slot.tempo(), 120.0);
    EXPECT_EQ(delay->tempo, 120.0);
    for (double bpm : {0.0, -30.0, std::nan("")}) {
        slot.setTempo(bpm);
        EXPECT_EQ(slot.tempo(), 120.0) << bpm;
    }
    slot.setTempo(96.0);
    EXPECT_EQ(delay->tempo, 96.0);
}

TEST(EffectSlot, EffectThatIsNotIdlePlaysDryAndIsCut) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kCompressor);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 48000.0, 64);
    maker->ofKind(kCompressor)->idle = false;
    auto x = ramp(64);
    auto y = x;
    slot.process(y.data(), nullptr, 64);
    EXPECT_EQ(y, x);
    EXPECT_EQ(slot.fade(), 0.0f);
}

TEST(EffectSlot, KnobsPendingWaitForSilence) {
    auto maker = std::make_shared<FakeFxMaker>();
    EffectSlot slot;
    slot.requestKind(kPhaser);
    slot.setOn(true);
    prepareWithFakes(slot, maker, 48000.0, 64);
    auto* phaser = maker->ofKind(kPhaser);
    slot.markKnobsPending();
    slot.setKnob(2, 0.9f);
    EXPECT_EQ(phaser->knobs[2], 0.5f);
    EXPECT_EQ(samplesUntilFadeIs(slot, 0.0f), 480);
    EXPECT_EQ(samplesUntilFadeIs(slot, 1.0f), 480);
    EXPECT_EQ(phaser->knobs[2], 0.9f);
    EXPECT_FALSE(slot.knobsPending());
}

TEST(EffectSlot, KindSwitchOfRealEffectsAllocatesNothing) {
    EffectSlot slot;
    slot.requestKind(kDelay);
    slot.setOn(true);
    slot.prepare(48000.0, 64);
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    slot.process(l.data(), r.data(), 64);
    const long allocations = vesh::test::countAllocations([&] {
        slot.requestKind(kPhaser);
        for (int b = 0; b < 40; ++b) slot.process(l.data(), r.data(), 64);
        slot.requestKind(7);
        for (int b = 0; b < 40; ++b) slot.process(l.data(), r.data(), 64);
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(slot.currentKind(), 7);
}

}  // namespace
