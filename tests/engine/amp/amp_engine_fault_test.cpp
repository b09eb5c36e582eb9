/*
 * Feeds engines input that overflows inside the network or is non-finite from the start, and
 * checks that the damage stays local. A non-finite network result silences its whole sub-block,
 * adds one to the engine's fault count and sends the model back to its settled state. NaN and
 * infinity in the input are replaced by zero ahead of the gain, so they reach neither the network
 * nor the count. loudModel provides the network for the overflow cases, and the finite-input
 * comparison uses an ordinary model.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/parametric_wavenet.h"
#include "tests/engine/amp/amp_engine_test_models.h"

namespace {

using nlohmann::json;
using vesh::test::ampModel;
using vesh::test::loadDocs;
using vesh::test::render;
using vesh::test::veshMeta;

// A finite input this loud overflows once the model's own +6 dB input gain
// is applied; with unbounded activations the network's output then turns
// non-finite.
constexpr float kOverflowing = 3e38f;

json loudModel() {
    json doc = ampModel("clean", "eco", 1);
    // 6 dB is a factor of about 1.995, so 3e38 becomes about 6e38, beyond the largest float of
    // about 3.4e38.
    veshMeta(doc)["input_gain_db"] = 6.0;
    for (json& layer : doc["config"]["layers"])
        for (json& a : layer["activation"]) a = {{"type", "LeakyReLU"}, {"negative_slope", 0.01}};
    return doc;
}

TEST(AmpEngineFault, NonFiniteModelOutputIsMutedForOneSubBlockAndCounted) {
    // With the knobs at rest the 512 loud samples form one sub-block and count once; cut into
    // pieces of 32 they count 512 / 32 = 16 times.
    struct Case {
        const char* what;
        bool knobRamp;        // ramps cut sub-blocks to 32 samples
        std::int64_t faults;  // one per muted sub-block
    } cases[] = {{"steady", false, 1}, {"during a knob ramp", true, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> in = vesh::test::guitarish(4096);
        std::fill(in.begin() + 1024, in.begin() + 1536, kOverflowing);
        auto engine = vesh::createAmpEngine();
        loadDocs(*engine, 0, loudModel(), json());
        std::vector<float> out(in.size());
        engine->process(in.data(), out.data(), 1024);
        // The knob moves exactly where the loud stretch begins, and its 1440-sample ramp outlasts
        // the 512 samples, so each sub-block in the stretch is a ramp one.
        if (c.knobRamp) engine->setKnob(0, 0.8f);
        engine->process(in.data() + 1024, out.data() + 1024, 512);
        for (size_t i = 1024; i < 1536; ++i) ASSERT_EQ(out[i], 0.0f) << "sample " << i;
        EXPECT_EQ(vesh::engineFaultCount(*engine), c.faults);

        engine->process(in.data() + 1536, out.data() + 1536, static_cast<int>(in.size()) - 1536);
        EXPECT_EQ(vesh::engineFaultCount(*engine), c.faults) << "no lasting fault";
        // With a knob moved, the engine no longer matches a fresh one at default knobs, so the
        // comparison is left to the steady case.
        if (!c.knobRamp) {
            // Reset to its settled state, the model plays on as if fresh.
            auto fresh = vesh::createAmpEngine();
            loadDocs(*fresh, 0, loudModel(), json());
            const std::vector<float> expected = render(*fresh, std::vector<float>(in.begin() + 1536, in.end()), 512);
            for (size_t j = 0; j < expected.size(); ++j) ASSERT_NEAR(out[1536 + j], expected[j], 2e-5f) << j;
        }
    }
}

TEST(AmpEngineFault, AMutedRampSubBlockLeavesTheModelWhereTheRampStands) {
    std::vector<float> in = vesh::test::guitarish(2048);
    std::fill(in.begin() + 1024, in.begin() + 1056, kOverflowing);
    auto engine = vesh::createAmpEngine();
    loadDocs(*engine, 0, loudModel(), json());
    std::vector<float> out(in.size());
    engine->process(in.data(), out.data(), 1024);
    engine->setKnob(0, 0.9f);
    engine->process(in.data() + 1024, out.data() + 1024, 32);
    ASSERT_EQ(vesh::engineFaultCount(*engine), 1);
    const vesh::EngineChannel* ch = engine->slotAt(0);
    ASSERT_GT(ch->knobs.remaining, 0) << "the ramp is still running";
    // The next sub-block ramps on from the model's knobs: they must be where
    // the muted one ended, not where it began.
    EXPECT_EQ(ch->models[0]->knobValues()[0], ch->knobs.current[0]);
    // After 32 of 1440 samples the knob is near 0.5 + 0.4 * 32 / 1440 = 0.509, still well short of
    // 0.9.
    EXPECT_NE(ch->knobs.current[0], ch->knobs.target[0]);
}

TEST(AmpEngineFault, NonFiniteInputSamplesBecomeZeroBeforeTheGain) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The three rates cover the core without a bridge, the core behind a bridge, and pass-through.
    for (double rate : {48000.0, 44100.0, 7999.0}) {
        SCOPED_TRACE(rate);
        std::vector<float> clean = vesh::test::guitarish(3000, rate);
        std::vector<float> dirty = clean;
        // The zeros go in after dirty was copied, so the two inputs differ at these four positions
        // and nowhere else.
        for (size_t i : {100u, 1500u, 1501u, 2999u}) clean[i] = 0.0f;
        dirty[100] = nan;
        dirty[1500] = inf;
        dirty[1501] = -inf;
        dirty[2999] = nan;
        std::vector<float> outs[2];
        const std::vector<float>* ins[2] = {&clean, &dirty};
        for (int k = 0; k < 2; ++k) {
            auto engine = vesh::createAmpEngine();
            engine->setInputGainDb(12.0f);
            loadDocs(*engine, 0, ampModel("clean", "eco", 1), json());
            engine->prepare(rate, 256);
            outs[k] = render(*engine, *ins[k], 256);
            EXPECT_EQ(vesh::engineFaultCount(*engine), 0);
        }
        EXPECT_EQ(outs[1], outs[0]);
    }
}

}  // namespace
