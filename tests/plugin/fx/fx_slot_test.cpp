/*
 * Checks the effect slots made by makeFxSlot() from the outside and the inside. A slot is built
 * and prepared, knobs are set through the IFxEffect interface, and the result is read either from
 * the parameters of the effect within or from the samples process() writes back in place. The EQ's
 * sixth knob is a case of its own: it sets an output level held by the slot, so it shows in
 * levelTarget() and not in the effect's parameters. Cases build fresh slots, so no knob setting or
 * filter state leaks from one to another.
 */
#include "plugin/fx/ported_fx.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/pedals/delay_pedal.h"
#include "dsp/pedals/eq_pedal.h"
#include "dsp/pedals/pedal_effect.h"
#include "dsp/reverb/hall_reverb_pedal.h"
#include "tests/plugin/chain/chain_test_support.h"
#include "tests/support/alloc_counter.h"

namespace {

using OlvarenVesh::IFxEffect;
using OlvarenVesh::makeFxSlot;
using OlvarenVesh::PortedFx;
using vesh::dsp::PedalEffect;

constexpr double kRate = 48000.0;
// Serves both as the block size given to prepare() and as the length of every block processed.
constexpr int kBlock = 64;

// Casting to a reference throws std::bad_cast for any other slot class, so a wrong type fails the
// test at once and callers need no null check.
PortedFx& ported(IFxEffect& slot) { return dynamic_cast<PortedFx&>(slot); }
// The reference points into the slot, so the slot must stay alive while it is used.
const vesh::dsp::Effect& effectOf(IFxEffect& slot) { return *ported(slot).effect(); }

// The type must be 1 to 7: makeFxSlot() returns null for others, and the result is used here
// unchecked.
std::unique_ptr<IFxEffect> preparedSlot(int type) {
    auto slot = makeFxSlot(type);
    slot->prepare(kRate, kBlock);
    return slot;
}

// A copy of all parameter values, so that a snapshot from before a knob move can be compared with
// one from after it.
std::vector<float> params(IFxEffect& slot) {
    const auto& fx = effectOf(slot);
    std::vector<float> v;
    for (int i = 0; i < fx.numParams(); ++i) v.push_back(fx.getParam(i));
    return v;
}

TEST(FxSlot, TypesOneToSevenHoldTheirEffects) {
    struct Case {
        int type;
        const char* id;
    };
    const Case cases[] = {{1, "compressor"}, {2, "eq"},    {3, "flanger"},       {4, "phaser"},
                          {5, "delay"},      {6, "spring_reverb"}, {7, "hall_reverb"}};
    for (const auto& c : cases) {
        auto slot = preparedSlot(c.type);
        ASSERT_NE(slot, nullptr) << c.type;
        EXPECT_STREQ(effectOf(*slot).id(), c.id);
        EXPECT_EQ(ported(*slot).type(), c.type);
        EXPECT_TRUE(slot->isIdle());
        EXPECT_EQ(slot->latencySamples(), 0);
    }
    // Type 0, the empty slot, gives no object either, just like codes outside the table.
    for (int type : {0, 8, -1, 100}) EXPECT_EQ(makeFxSlot(type), nullptr) << type;
}

TEST(FxSlot, PrepareFixesTheParametersTheKnobsDoNotReach) {
    struct Case {
        int type;
        int index;
        float value;
    };
    // The EQ's five-band tone stack: enable, type, frequency, Q per band.
    const Case cases[] = {
        {2, 0, 1.0f},       {2, 1, 0.125f},      {2, 2, 0.23299f},  {2, 4, 0.453004f}, {2, 6, 1.0f},
        {2, 7, 0.0f},       {2, 8, 0.433677f},   {2, 10, 0.485719f}, {2, 12, 1.0f},    {2, 13, 0.0f},
        {2, 14, 0.566323f}, {2, 16, 0.485719f},  {2, 18, 1.0f},     {2, 19, 0.0f},     {2, 20, 0.698970f},
        {2, 22, 0.485719f}, {2, 24, 1.0f},       {2, 25, 0.25f},    {2, 26, 0.825707f}, {2, 28, 0.453004f},
        {2, 5, 0.0f},       {2, 29, 0.0f},       {2, 30, 0.0f},     {2, 36, 0.0f},     {2, 42, 0.0f},
        {3, 4, 0.5f},       {5, 4, 1.0f},        {6, 0, 1.0f},      {7, 0, 1.0f},
    };
    for (const auto& c : cases) {
        auto slot = preparedSlot(c.type);
        // Compared exactly, so the effect has to hand back the very float that was set.
        EXPECT_EQ(effectOf(*slot).getParam(c.index), c.value) << c.type << " param " << c.index;
    }
    // The tone stack is 100 Hz low shelf, bells at 400, 1000, 2500 Hz and a
    // 6 kHz high shelf; bands 6 to 8 stay off.
    auto eq = preparedSlot(2);
    const auto& pedal = dynamic_cast<const PedalEffect<vesh::dsp::detail::EqPedal<8>>&>(effectOf(*eq)).leftPedal();
    const int types[5] = {vesh::dsp::detail::kEqLowShelf, vesh::dsp::detail::kEqBell, vesh::dsp::detail::kEqBell,
                          vesh::dsp::detail::kEqBell, vesh::dsp::detail::kEqHighShelf};
    for (int b = 0; b < 8; ++b) {
        // All eight bands are checked for on or off, but the type only matters for the five in
        // use.
        EXPECT_EQ(pedal.band(b).enabled, b < 5) << b;
        if (b < 5) EXPECT_EQ(pedal.band(b).type, types[b]) << b;
    }
}

TEST(FxSlot, KnobsMapOntoTheirParameters) {
    struct Case {
        int type;
        int knob;
        float value;
        int index;  // -1: the knob changes nothing
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values above 1 are clamped and NaN counts as 0. For the EQ, 0.8 gives 0.3 / 2 + 0.5 = 0.65,
    // NaN gives 0.25 and 3.0 acts as 1, giving 0.75. Knob numbers outside 0 to 5, as in the last
    // two cases, must change nothing.
    const Case cases[] = {
        {1, 0, 0.8f, 0, 0.8f},  {1, 1, 0.8f, 1, 0.8f},  {1, 2, 0.8f, -1, 0},    {1, 3, 0.8f, -1, 0},
        {1, 4, 0.8f, -1, 0},    {1, 5, 0.8f, -1, 0},    {1, 0, 1.7f, 0, 1.0f},
        // EQ gains: (v - 0.5) / 2 + 0.5, so the knob spans -15..+15 dB.
        {2, 0, 0.8f, 3, 0.65f}, {2, 1, 0.0f, 9, 0.25f}, {2, 2, 1.0f, 15, 0.75f}, {2, 3, 0.3f, 21, 0.4f},
        {2, 4, 0.5f, 27, 0.5f}, {2, 0, nan, 3, 0.25f},  {2, 1, 3.0f, 9, 0.75f}, {2, 5, 0.9f, -1, 0},
        {3, 0, 0.8f, 0, 0.8f},  {3, 1, 0.8f, 1, 0.8f},  {3, 2, 0.8f, 2, 0.8f},   {3, 3, 1.0f, 3, 1.0f},
        {3, 4, 0.8f, -1, 0},    {3, 5, 0.8f, -1, 0},
        {4, 0, 0.8f, 0, 0.8f},  {4, 1, 0.8f, 1, 0.8f},  {4, 2, 0.8f, -1, 0},    {4, 3, 0.8f, -1, 0},
        {4, 4, 0.8f, -1, 0},    {4, 5, 0.8f, -1, 0},
        // The delay's knobs: time, feedback, mod rate, mod depth, sync, note.
        {5, 0, 0.8f, 2, 0.8f},  {5, 1, 0.8f, 3, 0.8f},  {5, 2, 0.8f, 5, 0.8f},   {5, 3, 0.8f, 6, 0.8f},
        {5, 4, 0.8f, 0, 0.8f},  {5, 5, 0.9f, 1, 0.9f},
        {6, 0, 0.8f, 1, 0.8f},  {6, 1, 0.8f, 2, 0.8f},  {6, 2, 0.8f, -1, 0},    {6, 5, 0.8f, -1, 0},
        {7, 0, 0.8f, 1, 0.8f},  {7, 1, 0.8f, 2, 0.8f},  {7, 3, 0.8f, -1, 0},    {7, 5, 0.8f, -1, 0},
        // Hall mode: five equal knob ranges onto 0, 0.25, .., 1.
        {7, 2, 0.0f, 3, 0.0f},  {7, 2, 0.19f, 3, 0.0f}, {7, 2, 0.2f, 3, 0.25f}, {7, 2, 0.5f, 3, 0.5f},
        {7, 2, 0.79f, 3, 0.75f}, {7, 2, 0.8f, 3, 1.0f}, {7, 2, 0.99f, 3, 1.0f}, {7, 2, 1.0f, 3, 1.0f},
        {7, 2, nan, 3, 0.0f},
        {1, 6, 0.8f, -1, 0},    {5, -1, 0.8f, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " knob " << c.knob << " value " << c.value);
        auto slot = preparedSlot(c.type);
        // Move the hall away from its mode first, so that each case shows a change.
        if (c.type == 7 && c.knob == 2) slot->setKnob(2, c.expected > 0.5f ? 0.0f : 1.0f);
        auto before = params(*slot);
        const float level = ported(*slot).levelTarget();
        slot->setKnob(c.knob, c.value);
        auto after = params(*slot);
        if (c.index >= 0) {
            EXPECT_EQ(after[static_cast<std::size_t>(c.index)], c.expected);
            // The expected change is written into the old snapshot, so the comparison of whole
            // vectors below also proves that no other parameter moved. With index -1 the snapshot
            // stays as it was.
            before[static_cast<std::size_t>(c.index)] = c.expected;
        }
        EXPECT_EQ(after, before);
        // Knob 5 of the EQ is the one knob that may move the slot's level.
        if (!(c.type == 2 && c.knob == 5)) EXPECT_EQ(ported(*slot).levelTarget(), level);
    }
}

TEST(FxSlot, HallModeKnobSelectsTheNamedMode) {
    struct Case {
        float knob;
        const char* mode;
    };
    const Case cases[] = {{0.19f, "Plate"}, {0.2f, "Room"}, {0.5f, "Hall"}, {0.7f, "Chamber"}, {0.99f, "Shimmer"}, {1.0f, "Shimmer"}};
    for (const auto& c : cases) {
        auto slot = makeFxSlot(7);
        // Set before prepare() here, unlike in the mapping test, so the choice also has to survive
        // preparation.
        slot->setKnob(2, c.knob);
        slot->prepare(kRate, kBlock);
        const auto& fx = effectOf(*slot);
        const auto& info = fx.paramInfo(3);
        // Five modes lie on 0 to 1 in steps of 0.25, so times four gives the index: 0.25 becomes
        // 1, "Room". Rounding keeps a value just under a step from falling to the mode below.
        const int index = static_cast<int>(std::lround(fx.getParam(3) * 4.0f));
        EXPECT_STREQ(info.choices[index], c.mode) << c.knob;
        const auto& pedal = dynamic_cast<const PedalEffect<HallReverbPedal>&>(fx).leftPedal();
        EXPECT_EQ(pedal.selectedMode(), index) << c.knob;
    }
}

// A deterministic noise block of n samples.
std::vector<float> noiseBlock(std::size_t n, unsigned seed) { return chain_test::noise(n, seed, 0.5f); }

TEST(FxSlot, FreshEqIsFlatWithUnitGain) {
    auto slot = preparedSlot(2);
    EXPECT_EQ(ported(*slot).levelTarget(), 1.0f);
    // Index 6b + 3 is the gain of band b, that is 3, 9, 15, 21 and 27; 0.5 is the middle of the
    // range, 0 dB.
    for (int b = 0; b < 5; ++b) EXPECT_EQ(effectOf(*slot).getParam(b * 6 + 3), 0.5f) << b;
    for (unsigned block = 0; block < 50; ++block) {
        const auto in = noiseBlock(kBlock, block + 1);
        auto left = in;
        auto right = in;
        slot->process(left.data(), right.data(), kBlock);
        for (int i = 0; i < kBlock; ++i) {
            // A small tolerance, since the flat bands still run and round. The two channels get
            // the same input and the same arithmetic, so they must match exactly.
            ASSERT_NEAR(left[i], in[i], 1e-6f) << block << " " << i;
            ASSERT_EQ(right[i], left[i]);
        }
    }
}

TEST(FxSlot, EqLevelKnobRampsOverOneBlock) {
    auto slot = preparedSlot(2);
    std::vector<float> left(kBlock, 0.25f), right(kBlock, 0.25f);
    // One block at the default level first, so the ramp under test starts from a gain of 1 in a
    // running slot.
    slot->process(left.data(), right.data(), kBlock);
    slot->setKnob(5, 1.0f);
    const double target = std::pow(10.0, 0.75);  // +15 dB, 5.623
    EXPECT_FLOAT_EQ(ported(*slot).levelTarget(), static_cast<float>(target));
    for (int block = 0; block < 2; ++block) {
        std::vector<float> l(kBlock, 0.25f), r(kBlock, 0.25f), mono(kBlock, 0.25f);
        // A flat EQ slot with its level at 0 dB says what the EQ alone gives.
        auto flat = preparedSlot(2);
        std::vector<float> ref(kBlock, 0.25f);
        // Dividing by this reference cancels whatever the filters do to the constant input and
        // leaves the level gain alone.
        flat->process(ref.data(), nullptr, kBlock);
        slot->process(l.data(), r.data(), kBlock);
        for (int i = 0; i < kBlock; ++i) {
            // The gain rises in a straight line and reaches the target on the block's last sample:
            // 1 + 4.623 / 64 = 1.072 at sample 0, 5.623 at sample 63, then constant through the
            // second block.
            const double gain = block == 0 ? 1.0 + (i + 1) * (target - 1.0) / kBlock : target;
            ASSERT_NEAR(l[i] / ref[i], gain, 2e-5 * gain) << block << " " << i;
            ASSERT_EQ(r[i], l[i]);
        }
        if (block == 0) {
            EXPECT_NEAR(l[0] / ref[0], 1.0 + 4.623 / 64.0, 1e-4);
            EXPECT_NEAR(l[kBlock - 1] / ref[kBlock - 1], 5.623, 1e-3);
        }
    }
}

TEST(FxSlot, EqLevelAppliesToMonoSlots) {
    auto slot = preparedSlot(2);
    slot->setKnob(5, 0.0f);
    std::vector<float> x(kBlock, 0.5f);
    // A null right channel makes the slot mono. This block takes the ramp down; the buffer is
    // overwritten in place, so it is refilled before the block that is measured.
    slot->process(x.data(), nullptr, kBlock);
    std::fill(x.begin(), x.end(), 0.5f);
    slot->process(x.data(), nullptr, kBlock);
    // Knob 0 is -15 dB, a gain of 0.178, so 0.5 comes out at about 0.089.
    for (float v : x) ASSERT_NEAR(v, 0.5 * std::pow(10.0, -0.75), 1e-5);
}

}  // namespace
