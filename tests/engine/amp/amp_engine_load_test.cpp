/*
 * Loads channels from files and from memory, and checks which model pairs are accepted, what each
 * refusal says and what a loaded slot exposes. A refused load must leave the slot table as it was,
 * so the failure cases run against engines whose slots are inspected afterwards. Documents are
 * built in code, edited one field at a time and serialised, which ties each expected message to a
 * single defect. The last test calls the interface's own default methods through a minimal
 * subclass.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/amp/amp_engine.h"
#include "tests/engine/amp/amp_engine_test_models.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
using vesh::test::ampModel;
using vesh::test::loadDocs;
using vesh::test::veshMeta;

class AmpEngineLoadTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const json& doc) { return tmp_.write(name, doc.dump()); }

    // Must stay declared ahead of dir_: members are initialised in declaration order, and dir_ is
    // read from this object.
    vesh::test::TempDir tmp_;
    std::filesystem::path dir_ = tmp_.path();
};

// Two slots are loaded first, so 0 and 1 can be replaced and 2 appends; 3 would leave a gap and is
// refused, which is why the messages name 0..2.
TEST_F(AmpEngineLoadTest, SlotsAreDenseAndEveryFailureLeavesThemAlone) {
    auto engine = vesh::createAmpEngine();
    const auto eco = write("clean.eco.nam", ampModel("clean", "eco", 1));
    const auto hq = write("clean.hq.nam", ampModel("clean", "hq", 2));
    std::string error;
    ASSERT_TRUE(engine->loadChannel(0, eco, hq, &error)) << error;
    ASSERT_TRUE(engine->loadChannel(1, eco, {}, &error)) << error;
    const vesh::EngineChannel* first = engine->slotAt(0);

    const std::filesystem::path missing = dir_ / "missing.eco.nam";
    // The slots matter as much as the paths: the cases at slot 2 would append on success, and the
    // last one would replace slot 0, so the count and pointer checks below would notice either.
    struct Case {
        int slot;
        std::filesystem::path eco, hq;
        std::string message;
    } cases[] = {
        {3, eco, hq, "slot 3 out of range (slots are dense: 0..2)"},
        {-1, eco, hq, "slot -1 out of range (slots are dense: 0..2)"},
        // Refused before any file is read: the path does not exist.
        {2, {}, {}, "no model file given"},
        {2, missing, {}, "cannot open " + missing.string()},
        {0, hq, {}, hq.string() + ": metadata.vesh.size is \"hq\" but it was given as the eco model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared for each case, so a message left over from the previous refusal cannot satisfy
        // the comparison.
        error.clear();
        EXPECT_FALSE(engine->loadChannel(c.slot, c.eco, c.hq, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(engine->slotCount(), 2);
        EXPECT_EQ(engine->slotAt(0), first);
        // The error string is optional; the same refusal must work with a null pointer.
        EXPECT_FALSE(engine->loadChannel(c.slot, c.eco, c.hq, nullptr));
    }

    // An hq model alone is enough for a channel, and this load at index 2 extends the table from 2
    // slots to 3.
    ASSERT_TRUE(engine->loadChannel(2, {}, hq, &error)) << error;
    EXPECT_EQ(engine->slotCount(), 3);
    // The first index past the end and a negative one both give null rather than an out-of-range
    // read.
    EXPECT_EQ(engine->slotAt(3), nullptr);
    EXPECT_EQ(engine->slotAt(-1), nullptr);
}

TEST(AmpEngineLoad, RejectsModelsThatDoNotMakeAPair) {
    using Edit = std::function<void(json& eco, json& hq)>;
    // Each edit receives both documents as a valid pair and spoils one property, so the message
    // can come from that property alone. The range case changes the second knob, which a check
    // limited to the first knob would miss.
    struct Case {
        const char* what;
        Edit edit;
        std::string message;
    } cases[] = {
        {"hq given as eco", [](json& eco, json&) { veshMeta(eco)["size"] = "hq"; },
         "models/eco.nam: metadata.vesh.size is \"hq\" but it was given as the eco model"},
        {"eco given as hq", [](json&, json& hq) { veshMeta(hq)["size"] = "eco"; },
         "hq.nam: metadata.vesh.size is \"eco\" but it was given as the hq model"},
        {"other channel", [](json&, json& hq) { veshMeta(hq)["channel_id"] = "crunch"; },
         "eco and hq models belong to different channels (\"clean\" vs \"crunch\")"},
        {"knobs reordered",
         [](json&, json& hq) { hq = ampModel("clean", "hq", 2, {"tone", "gain"}); },
         "eco and hq models of \"clean\" have different knob lists"},
        {"knob missing", [](json&, json& hq) { hq = ampModel("clean", "hq", 2, {"gain"}); },
         "eco and hq models of \"clean\" have different knob lists"},
        {"second knob trained on another range",
         [](json&, json& hq) { veshMeta(hq)["knobs"][1]["train_range"] = {0.0, 0.9}; },
         "eco and hq models of \"clean\" have different train_range for knob \"tone\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json eco = ampModel("clean", "eco", 1);
        json hq = ampModel("clean", "hq", 2);
        c.edit(eco, hq);
        auto engine = vesh::createAmpEngine();
        std::string error;
        // The two names stand in for file paths in the messages. The size mismatch quotes the eco
        // name with its folder, unlike the parse error in the next test, which shows the last path
        // component.
        EXPECT_FALSE(engine->loadChannelFromMemory(0, eco.dump(), hq.dump(), "models/eco.nam", "hq.nam", &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(engine->slotCount(), 0);
    }
}

// A name with a folder is cut to its file name, so "lead/eco.nam" is reported as "eco.nam", and an
// empty name is reported as "model".
TEST(AmpEngineLoad, ModelTextInMemoryIsNamedByItsName) {
    const std::string good = ampModel("clean", "eco", 1).dump();
    json badSchema = ampModel("clean", "eco", 1);
    veshMeta(badSchema)["schema"] = "vesh.model/2";
    struct Case {
        std::string text, name, prefix;
    } cases[] = {
        {"{\"version\": ", "lead/eco.nam", "eco.nam: JSON parse error: "},
        // Strict JSON: a comment is a parse error.
        {"// note\n" + good, "", "model: JSON parse error: "},
        {badSchema.dump(), "", "model: metadata.vesh.schema must be \"vesh.model/1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        auto engine = vesh::createAmpEngine();
        std::string error;
        EXPECT_FALSE(engine->loadChannelFromMemory(0, c.text, "", c.name, "", &error));
        // rfind with start position 0 can match at the front only, so this tests for a prefix; the
        // parser's own wording after it is left unchecked.
        EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
    }
}

TEST(AmpEngineLoad, ChannelHeadGainsAndKnobRangesComeFromTheModels) {
    json eco = ampModel("clean", "eco", 1);
    json hq = ampModel("clean", "hq", 2);
    veshMeta(eco)["display_name"] = "Clean (eco)";
    veshMeta(hq)["display_name"] = "Clean (hq)";
    veshMeta(eco)["input_gain_db"] = 6.0;
    veshMeta(hq)["input_gain_db"] = -20.0;
    // Both documents get the same range, because a pair with different train ranges is refused.
    for (json* doc : {&eco, &hq}) veshMeta(*doc)["knobs"][1]["train_range"] = {0.2, 0.8};

    // When both models are present the display name is taken from the eco one; the differing names
    // make the source visible.
    struct Case {
        const char* what;
        bool useEco, useHq;
        std::string displayName;
    } cases[] = {
        {"both", true, true, "Clean (eco)"},
        {"eco only", true, false, "Clean (eco)"},
        {"hq only", false, true, "Clean (hq)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto engine = vesh::createAmpEngine();
        loadDocs(*engine, 0, c.useEco ? eco : json(), c.useHq ? hq : json());
        const vesh::EngineChannel* ch = engine->slotAt(0);
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(ch->head.channelId, "clean");
        EXPECT_EQ(ch->head.displayName, c.displayName);
        EXPECT_EQ(ch->head.hasEco, c.useEco);
        EXPECT_EQ(ch->head.hasHq, c.useHq);
        EXPECT_EQ(ch->models[0] != nullptr, c.useEco);
        EXPECT_EQ(ch->models[1] != nullptr, c.useHq);
        if (c.useEco) {
            // Index 0 belongs to eco and index 1 to hq, each with its own gain: 10^(6 / 20) is
            // about 1.99526.
            EXPECT_NEAR(ch->inputGain[0], 1.9952623f, 1e-6);
        }
        if (c.useHq) {
            // 10^(-20 / 20) = 0.1, so the hq gain is not shared with or copied from eco.
            EXPECT_NEAR(ch->inputGain[1], 0.1f, 1e-7);
        }
        ASSERT_EQ(ch->knobs.count, 2);
        EXPECT_EQ(ch->head.knobs[1].name, "tone");
        // The range 0.2 to 0.8 is kept as its lower end, 0.2, and its width, 0.8 - 0.2 = 0.6.
        EXPECT_FLOAT_EQ(ch->knobs.offset[1], 0.2f);
        EXPECT_FLOAT_EQ(ch->knobs.scale[1], 0.6f);
        // Default position 0.5 of both knobs, each on its own travel.
        EXPECT_FLOAT_EQ(ch->knobs.current[0], 0.5f);
        // The middle of the narrower range is 0.2 + 0.6 * 0.5 = 0.5, the same value as for the
        // first knob.
        EXPECT_FLOAT_EQ(ch->knobs.current[1], 0.5f);
        EXPECT_EQ(ch->knobs.remaining, 0);
        // This pointer is null even in the cases where models[0] is set, so readers must not
        // expect it to accompany a model.
        EXPECT_EQ(ch->modelInfo[0], nullptr);
    }
}

TEST(AmpEngineLoad, LoadingIntoThePlayingSlotRestartsTheSelection) {
    auto engine = vesh::createAmpEngine();
    loadDocs(*engine, 0, ampModel("clean", "eco", 1), json());
    loadDocs(*engine, 1, ampModel("lead", "eco", 3), json());
    std::vector<float> buffer(64, 0.1f);
    // Loading by itself does not make a slot current; the first process call picks slot 0.
    engine->process(buffer.data(), buffer.data(), 64);
    auto& core = vesh::test::impl(*engine);
    ASSERT_EQ(core.current().slot, 0);

    loadDocs(*engine, 1, ampModel("lead", "eco", 4), json());
    EXPECT_EQ(core.current().slot, 0) << "replacing another slot leaves the sound alone";
    loadDocs(*engine, 2, ampModel("lead", "eco", 4), json());
    EXPECT_EQ(core.current().slot, 0);
    // Replacing the slot being played drops the selection to -1, so nothing continues with the
    // models that were swapped out. The next process call selects slot 0 afresh.
    loadDocs(*engine, 0, ampModel("clean", "eco", 5), json());
    EXPECT_EQ(core.current().slot, -1);
    engine->process(buffer.data(), buffer.data(), 64);
    EXPECT_EQ(core.current().slot, 0);
}

// An engine kind that implements only what it must: the interface's own
// answers are what callers of a minimal engine get.
class BareEngine : public vesh::AmpEngine {
public:
    void prepare(double, int) override {}
    bool loadChannel(int, const std::filesystem::path&, const std::filesystem::path&, std::string*) override {
        return false;
    }
    int slotCount() const override { return 0; }
    const vesh::EngineChannel* slotAt(int) const override { return nullptr; }
    void selectSlot(int) override {}
    void setQuality(int) override {}
    void setKnob(int, float) override {}
    void setInputGainDb(float) override {}
    void process(const float*, float*, int) override {}
    int latencySamples() const override { return 0; }
    void reset() override {}
};

// Defaults report refusal through the return value and the error text, so an engine kind without
// these features needs no code for them.
TEST(AmpEngineLoad, InterfaceDefaultsRefuseWithTheirMessages) {
    BareEngine engine;
    std::string error, blob;
    EXPECT_FALSE(engine.loadChannelFromMemory(0, "{}", "", "a", "", &error));
    EXPECT_EQ(error, "this engine cannot load models from memory");
    EXPECT_FALSE(engine.exportChannel(0, "k", &blob, &error));
    EXPECT_EQ(error, "this engine cannot export channels");
    EXPECT_FALSE(engine.importChannel(0, blob, "k", &error));
    EXPECT_EQ(error, "this engine cannot import channels");
    // The default must accept a null error pointer just as the real engine does.
    EXPECT_FALSE(engine.loadChannelFromMemory(0, "{}", "", "a", "", nullptr));
    EXPECT_EQ(engine.engineStamp(), "");
    const vesh::EngineStatus s = engine.status();
    EXPECT_EQ(s.kernelMode, vesh::KernelMode::Generic);
    EXPECT_FALSE(s.modeSwitching);
    EXPECT_FALSE(s.fusedKernel);
    // -1 marks an engine that keeps no fault count, which callers can tell from the 0 of a real
    // engine that has had no faults.
    EXPECT_EQ(vesh::engineFaultCount(engine), -1);
    EXPECT_EQ(vesh::engineLastMxcsr(engine), 0u);

    auto real = vesh::createAmpEngine();
    EXPECT_EQ(vesh::engineFaultCount(*real), 0);
}

}  // namespace
