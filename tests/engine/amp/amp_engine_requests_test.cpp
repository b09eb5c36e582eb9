/*
 * Sends knob, slot and input gain requests to a fresh engine and reads back what they set: the
 * knob ramps of the channels (target, current, samples remaining) and the gain ramp of the
 * implementation. A knob position from 0 to 1 is mapped into the model's train range, and a
 * changed target starts a ramp of 1440 samples. Audio runs only where a ramp has to advance.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/amp/amp_engine_test_models.h"

namespace {

using nlohmann::json;
using vesh::test::ampModel;
using vesh::test::impl;
using vesh::test::loadDocs;
using vesh::test::veshMeta;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A bad index or a non-finite value leaves the 0.5 defaults alone, while a finite value outside 0
// to 1 is clamped: 1.5 gives 1.0 and -0.2 gives 0.0.
TEST(AmpEngineRequests, SetKnobTakesOnlyValidIndicesAndFiniteValues) {
    struct Case {
        int index;
        float value;
        float gain, tone;  // targets afterwards, network units
        int ramp;
    } cases[] = {
        {16, 0.3f, 0.5f, 0.5f, 0},  {-1, 0.3f, 0.5f, 0.5f, 0}, {0, kNaN, 0.5f, 0.5f, 0},
        {0, kInf, 0.5f, 0.5f, 0},   {0, 1.5f, 1.0f, 0.5f, 1440}, {0, -0.2f, 0.0f, 0.5f, 1440},
        {1, 0.25f, 0.5f, 0.25f, 1440},
        // The default position again is no change, so no ramp starts.
        {0, 0.5f, 0.5f, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setKnob(" << c.index << ", " << c.value << ")");
        // A new engine for each row, since a ramp left by one row would show up in the next.
        auto engine = vesh::createAmpEngine();
        loadDocs(*engine, 0, ampModel("clean", "eco", 1), json());
        engine->setKnob(c.index, c.value);
        const vesh::EngineChannel* ch = engine->slotAt(0);
        EXPECT_EQ(ch->knobs.target[0], c.gain);
        EXPECT_EQ(ch->knobs.target[1], c.tone);
        EXPECT_EQ(ch->knobs.remaining, c.ramp);
    }
}

TEST(AmpEngineRequests, KnobsSetBeforeLoadingAreWhereAChannelStarts) {
    json eco = ampModel("clean", "eco", 1);
    veshMeta(eco)["knobs"][1]["train_range"] = {0.2, 0.8};
    auto engine = vesh::createAmpEngine();
    // No slot is loaded yet, so the engine has to keep these positions and hand them to the
    // channel on loading, which then starts there without a ramp.
    engine->setKnob(1, 0.5f);
    engine->setKnob(0, 0.8f);
    loadDocs(*engine, 0, eco, json());
    const vesh::EngineChannel* ch = engine->slotAt(0);
    EXPECT_FLOAT_EQ(ch->knobs.current[0], 0.8f);
    EXPECT_FLOAT_EQ(ch->knobs.current[1], 0.5f) << "position 0.5 of the train range [0.2, 0.8]";
    EXPECT_EQ(ch->knobs.remaining, 0);
    EXPECT_FLOAT_EQ(ch->models[0]->knobValues()[0], 0.8f) << "the network was prewarmed at the stored position";

    engine->setKnob(1, 1.0f);
    EXPECT_FLOAT_EQ(ch->knobs.target[1], 0.8f);
}

TEST(AmpEngineRequests, SelectingASlotRetargetsOnlyTheKnobsThatWereSet) {
    auto engine = vesh::createAmpEngine();
    loadDocs(*engine, 0, ampModel("clean", "eco", 1), json());
    json lead = ampModel("lead", "eco", 2);
    veshMeta(lead)["knobs"][0]["train_range"] = {0.0, 0.5};
    loadDocs(*engine, 1, lead, json());

    engine->setKnob(0, 0.9f);  // goes to the requested slot 0 only
    const vesh::EngineChannel* other = engine->slotAt(1);
    // The file's default 0.5 lies at the top of the train range [0, 0.5].
    EXPECT_FLOAT_EQ(other->knobs.target[0], 0.5f);
    EXPECT_EQ(other->knobs.remaining, 0);

    engine->selectSlot(1);
    // The stored position 0.9 maps to 0.9 * 0.5 = 0.45 here; tone was never set and keeps its
    // default.
    EXPECT_FLOAT_EQ(other->knobs.target[0], 0.45f);
    EXPECT_FLOAT_EQ(other->knobs.target[1], 0.5f);
    EXPECT_EQ(other->knobs.remaining, 1440);

    // An out-of-range slot is stored; knob requests then reach no slot.
    engine->selectSlot(7);
    engine->setKnob(0, 0.1f);
    EXPECT_FLOAT_EQ(engine->slotAt(0)->knobs.target[0], 0.9f);
    EXPECT_FLOAT_EQ(other->knobs.target[0], 0.45f);
}

TEST(AmpEngineRequests, InputGainIsClampedAndARepeatDoesNotRestartTheRamp) {
    struct Case {
        float dB;
        float target;
    } cases[] = {
        {100.0f, 100.0f}, {40.0f, 100.0f}, {-100.0f, 0.001f}, {6.0f, 1.9952623f}, {kNaN, 1.0f}, {-kInf, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dB);
        auto engine = vesh::createAmpEngine();
        engine->setInputGainDb(c.dB);
        // The target is 10^(dB / 20) with dB held to -60..40, so 100 dB gives 100 and -100 dB
        // gives 0.001; NaN and -inf leave the initial gain of 1.
        EXPECT_NEAR(impl(*engine).gainTarget(), c.target, 1e-6f * c.target);
    }

    auto engine = vesh::createAmpEngine();
    auto& core = impl(*engine);
    engine->setInputGainDb(12.0f);
    std::vector<float> buffer(100, 0.0f);
    engine->process(buffer.data(), buffer.data(), 100);
    ASSERT_EQ(core.gainRampRemaining(), 1340);
    engine->setInputGainDb(12.0f);
    EXPECT_EQ(core.gainRampRemaining(), 1340);
    // Unlike the repeat, a new target starts the full 1440 again with 1340 still to go.
    engine->setInputGainDb(0.0f);
    EXPECT_EQ(core.gainRampRemaining(), 1440);
}

}  // namespace
