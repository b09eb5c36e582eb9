/*
 * Follows the two kinds of ramp sample by sample through process. Knob ramps last 1440 core
 * samples and are read from the slot and from its network, while input gain ramps last 30 ms of
 * host samples and are read from the core. Both must land exactly on their target, not merely
 * close to it.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/amp/amp_engine_test_models.h"

namespace {

using nlohmann::json;
using vesh::test::ampModel;
using vesh::test::impl;
using vesh::test::loadDocs;

// Plays `samples` core samples in uneven host blocks and checks the knob
// input of slot 0 (and of its network) after each against the line from
// `from` to `to` over 1440 samples.
void expectLinearRamp(vesh::AmpEngine& engine, float from, float to, int samples, int* played) {
    // The ramp must have been started just before the call, because progress is counted from zero
    // here. A failed ASSERT leaves this helper but not the test that called it.
    const vesh::EngineChannel* ch = engine.slotAt(0);
    std::vector<float> buffer(64);
    for (int done = 0; done < samples;) {
        // Blocks of 48 end in a shorter one: 1600 samples are 33 blocks and a rest of 16.
        const int n = std::min(samples - done, 48);
        vesh::test::guitarish(n).swap(buffer);
        engine.process(buffer.data(), buffer.data(), n);
        done += n;
        *played += n;
        // For 0.5 to 0.9, the first block ends at 0.5 + 0.4 * 48 / 1440 = 0.51333 with 1392
        // samples remaining.
        const float expected = done >= 1440 ? to : from + (to - from) * static_cast<float>(done) / 1440.0f;
        ASSERT_NEAR(ch->knobs.current[0], expected, 2e-6f) << "after " << done;
        ASSERT_EQ(ch->knobs.remaining, std::max(0, 1440 - done)) << "after " << done;
        ASSERT_EQ(ch->models[0]->knobValues()[0], ch->knobs.current[0]) << "the network follows";
        ASSERT_EQ(ch->knobs.current[1], 0.5f) << "an unchanged knob stays put";
    }
}

TEST(AmpEngineRamp, KnobsRampLinearlyOver1440CoreSamples) {
    auto engine = vesh::createAmpEngine();
    loadDocs(*engine, 0, ampModel("clean", "eco", 1), json());
    int played = 0;
    std::vector<float> buffer(512, 0.0f);
    // Slot 0 is already playing when the knob first moves.
    engine->process(buffer.data(), buffer.data(), 512);

    engine->setKnob(0, 0.9f);
    expectLinearRamp(*engine, 0.5f, 0.9f, 1600, &played);
    EXPECT_EQ(engine->slotAt(0)->knobs.current[0], 0.9f) << "the ramp lands exactly on its target";

    // A change halfway restarts a full ramp from the value reached.
    engine->setKnob(0, 0.1f);
    int half = 0;
    const vesh::EngineChannel* ch = engine->slotAt(0);
    for (; half < 720; half += 48) engine->process(buffer.data(), buffer.data(), 48);
    const float reached = ch->knobs.current[0];
    // Fifteen blocks of 48 make 720 samples, half of the way from 0.9 to 0.1, hence 0.5.
    EXPECT_NEAR(reached, 0.5f, 2e-6f);
    engine->setKnob(0, 0.3f);
    // The remaining count must start again from 1440, not from the 720 left over, and the line
    // starts at the value reached, so the knob does not jump.
    expectLinearRamp(*engine, reached, 0.3f, 1500, &played);
}

TEST(AmpEngineRamp, InputGainRampTakesThirtyMillisecondsOfHostSamples) {
    struct Case {
        double rate;
        int length;
    } cases[] = {{48000, 1440}, {44100, 1323}, {96000, 2880}, {8000, 240}, {7999, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto engine = vesh::createAmpEngine();
        auto& core = impl(*engine);
        engine->prepare(c.rate, 256);
        engine->setInputGainDb(6.0f);
        const float target = core.gainTarget();
        // A constant input shows the gain directly where no bridge sits in
        // between (an empty engine at 48000 Hz, and pass-through).
        const bool direct = !core.hasBridge();
        // One sample short of the full ramp, so that the landing on the target can be observed
        // separately by the single-sample call below.
        std::vector<float> in(static_cast<size_t>(c.length - 1), 0.25f), out(in.size());
        engine->process(in.data(), out.data(), c.length - 1);
        EXPECT_EQ(core.gainRampRemaining(), 1);
        EXPECT_NE(core.gain(), target);
        if (direct) {
            const float step = (target - 1.0f) / static_cast<float>(c.length);
            // The gain moves before it is applied: sample 0 already carries one step, hence i + 1.
            for (int i = 0; i < c.length - 1; ++i)
                ASSERT_NEAR(out[static_cast<size_t>(i)], 0.25f * (1.0f + step * (i + 1)), 1e-5f) << i;
        }
        float last = 0.0f;
        engine->process(in.data(), &last, 1);
        EXPECT_EQ(core.gainRampRemaining(), 0);
        EXPECT_EQ(core.gain(), target);
        if (direct) {
            // 0.25 * 1.9953 is about 0.499, below 1 where the soft clip begins to bend, so
            // pass-through gives the plain product too.
            EXPECT_EQ(last, 0.25f * target);
        }
    }
}

}  // namespace
