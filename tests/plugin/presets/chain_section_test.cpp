/*
 * Exercises the chain section: up to eight capture slots, their playing order, the amp bypass
 * (327) and the quality (301). Reading resets the chain and fills slots from 0 upwards in element
 * order, skipping elements that have no usable path. Writing walks chainOrder, so a saved chain
 * comes back renumbered but sounds in the same order. Quality is shared with the amp section,
 * which has to be read first because its match decides whether the chain's own quality counts.
 */
#include "plugin/presets/chain_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/presets/amp_section.h"
#include "tests/plugin/presets/preset_test_context.h"

namespace {

using namespace OlvarenVesh;
using nlohmann::json;

class ChainSection : public ::testing::Test {
protected:
    // Takes the load by value, so a prepared base stays unchanged and the result can be compared
    // with it.
    PresetLoad read(const json& chain, PresetLoad load) {
        readChainSection(chain, load, ctx.context);
        return load;
    }
    PresetLoad read(const char* chain) { return read(json::parse(chain), ctx.freshLoad()); }
    // Compares with the context's defaults and not with literals, because an unused slot must
    // return to exactly those.
    void expectSlotDefaults(const PresetLoad& load, int slot) const {
        for (int j = 0; j < 9; ++j)
            EXPECT_EQ(load.state.values.at(captureParamId(slot, j)), ctx.defaults.values.at(captureParamId(slot, j)))
                << slot << "/" << j;
    }

    vesh::test::PresetTestContext ctx;
};

// A capture element with the given path and extra members.
json captureElement(const std::string& path, json extra = json::object()) {
    // A nested list of name and value pairs becomes a JSON object, so this gives {"capture":
    // {"path": ...}} beside the extra members.
    extra["capture"] = {{"path", path}};
    return extra;
}

TEST_F(ChainSection, EmptyObjectEmptiesTheChain) {
    PresetLoad base = ctx.freshLoad();
    // A file, an order entry and settings are left in slot 2, so the read has to clear an earlier
    // chain and not merely add nothing to it.
    base.state.captureFiles[2] = {{"path", "old.nam"}};
    base.state.chainOrder = {2};
    base.state.values[captureParamId(2, 1)] = 0.9;
    base.state.values[327] = 1.0;
    base.state.values[301] = 0.25;
    const PresetLoad load = read(json::object(), base);
    EXPECT_TRUE(load.chainRead);
    EXPECT_TRUE(load.state.chainOrder.empty());
    for (const auto& file : load.state.captureFiles) EXPECT_TRUE(file.is_null());
    for (int s = 0; s < 8; ++s) expectSlotDefaults(load, s);
    EXPECT_EQ(load.state.values.at(327), 0.0);
    // An absent quality keeps the current value, whereas the absent amp bypass above goes back to
    // off.
    EXPECT_EQ(load.state.values.at(301), 0.25);
    EXPECT_TRUE(load.warnings.empty());
}

TEST_F(ChainSection, CaptureWithOnlyAPathTakesPlainSlotSettings) {
    const PresetLoad load = read(R"({"slots": [{"capture": {"path": "a.nam"}}]})");
    EXPECT_EQ(load.state.chainOrder, std::vector<std::int32_t>{0});
    EXPECT_EQ(load.state.captureFiles[0], json::parse(R"({"path": "a.nam"})"));
    // In the order of captureParamId's second argument. The first five are bypass, input level,
    // output level, output mode and calibrate; a level of 0.5 is 0 dB.
    const double expected[] = {0.0, 0.5, 0.5, 0.0, 0.0, 1.0, 0.5, 0.5, 0.5};
    for (int j = 0; j < 9; ++j) EXPECT_EQ(load.state.values.at(captureParamId(0, j)), expected[j]) << j;
    for (int s = 1; s < 8; ++s) expectSlotDefaults(load, s);
}

TEST_F(ChainSection, ElementsWithoutAPathAreDropped) {
    // Four unusable forms come before the good one: no path, a path that is not text, a capture
    // that is not an object, and a bare number.
    json slots = json::array({json::parse(R"({"capture": {"name": "no path"}, "in_db": 6})"),
                              json::parse(R"({"capture": {"path": 3}})"), json::parse(R"({"capture": "b.nam"})"), 7,
                              captureElement("b.nam", {{"in_db", 6}})});
    const PresetLoad load = read({{"slots", slots}}, ctx.freshLoad());
    // Dropped elements use up no slot number, so the fifth element lands in slot 0. Its 6 dB is (6
    // + 24) / 48 = 0.625.
    EXPECT_EQ(load.state.chainOrder, std::vector<std::int32_t>{0});
    EXPECT_EQ(load.state.captureFiles[0]["path"], "b.nam");
    EXPECT_EQ(load.state.values.at(captureParamId(0, 1)), 0.625);
    EXPECT_TRUE(load.state.captureFiles[1].is_null());
    EXPECT_TRUE(load.warnings.empty());
}

TEST_F(ChainSection, MoreThanEightSlotsWarnOnce) {
    const std::string warning = "The preset's chain has more than 8 slots: the rest is left out";
    // The second round has eight captures followed by two empty objects. It must warn too, so the
    // limit counts elements, not usable captures.
    for (const int captures : {10, 8}) {
        json slots = json::array();
        for (int i = 0; i < 10; ++i)
            slots.push_back(i < captures ? captureElement("c" + std::to_string(i) + ".nam") : json::object());
        const PresetLoad load = read({{"slots", slots}}, ctx.freshLoad());
        EXPECT_EQ(load.warnings, std::vector<std::string>{warning}) << captures;
        EXPECT_EQ(load.state.chainOrder.size(), 8u) << captures;
        EXPECT_EQ(load.state.captureFiles[7]["path"], "c7.nam") << captures;
    }
    // Exactly eight is still within the limit.
    json eight = json::array();
    for (int i = 0; i < 8; ++i) eight.push_back(captureElement("c.nam"));
    EXPECT_TRUE(read({{"slots", eight}}, ctx.freshLoad()).warnings.empty());
}

TEST_F(ChainSection, SlotSettingsReadAndWriteBack) {
    struct Case {
        const char* label;
        json element;
        int param;
        double read;
        const char* key;
        json written;
    };
    // Levels map -24..24 dB to 0..1: 30 is clamped to 24 and stored as 1.0, and -6 gives 18 / 48 =
    // 0.375. An unknown output mode falls back to raw, and a bypass of 1 does not count as true
    // because it is not a boolean.
    const Case cases[] = {
        {"output any case", captureElement("a", {{"output", "Calibrated"}}), 3, 1.0, "output", "calibrated"},
        {"output normalized", captureElement("a", {{"output", "normalized"}}), 3, 0.5, "output", "normalized"},
        {"output unknown", captureElement("a", {{"output", "loud"}}), 3, 0.0, "output", "raw"},
        {"in level clamped", captureElement("a", {{"in_db", 30}}), 1, 1.0, "in_db", 24.0},
        {"out level", captureElement("a", {{"out_db", -6}}), 2, 0.375, "out_db", -6.0},
        {"bypass", captureElement("a", {{"bypass", true}}), 0, 1.0, "bypass", true},
        {"bypass not boolean", captureElement("a", {{"bypass", 1}}), 0, 0.0, "bypass", false},
        {"calibrate", captureElement("a", {{"calibrate", true}}), 4, 1.0, "calibrate", true},
    };
    for (const auto& c : cases) {
        const PresetLoad load = read({{"slots", {c.element}}}, ctx.freshLoad());
        EXPECT_EQ(load.state.values.at(captureParamId(0, c.param)), c.read) << c.label;
        EXPECT_EQ(writeChainSection(load.state)["slots"][0][c.key], c.written) << c.label;
    }

    const PresetLoad tone =
        read({{"slots", {captureElement("a", {{"eq", {{"on", false}, {"bass", 7.3}, {"treble", 11}}}})}}},
             ctx.freshLoad());
    // Tone knobs run from 0 to 10, so 7.3 is stored as 0.73. Treble 11 is clamped to 10, and the
    // missing middle takes 5.
    EXPECT_DOUBLE_EQ(tone.state.values.at(captureParamId(0, 6)), 0.73);
    EXPECT_EQ(writeChainSection(tone.state)["slots"][0]["eq"],
              json::parse(R"({"on": false, "bass": 7.3, "middle": 5.0, "treble": 10.0})"));
}

TEST_F(ChainSection, QualityCountsOnlyWithoutAMatchedAmp) {
    const json chain = json::parse(R"({"quality": "hq", "amp_bypass": true})");
    struct Case {
        const char* label;
        const char* amp;
        double quality;
    };
    const Case cases[] = {
        {"matched amp", R"({"package_id": "com.example.duo", "channel": "clean", "quality": "eco"})", 0.0},
        {"missing amp", R"({"package_id": "com.other.amp", "quality": "eco"})", 1.0},
    };
    for (const auto& c : cases) {
        PresetLoad load = ctx.freshLoad();
        // Starts at eco, so 1.0 in the second row can only come from the chain's "hq".
        load.state.values[301] = 0.0;
        readAmpSection(json::parse(c.amp), load, ctx.context);
        readChainSection(chain, load, ctx.context);
        EXPECT_EQ(load.state.values.at(301), c.quality) << c.label;
        EXPECT_EQ(load.state.values.at(327), 1.0) << c.label;
    }
    PresetLoad load = ctx.freshLoad();
    // Quality names are case-sensitive, unlike output modes: "HQ" is ignored and the odd value
    // 0.25 stays.
    load.state.values[301] = 0.25;
    readChainSection(json::parse(R"({"quality": "HQ"})"), load, ctx.context);
    EXPECT_EQ(load.state.values.at(301), 0.25);
}

TEST_F(ChainSection, WritesInPlayingOrderAndReadsBackRenumbered) {
    PresetState state;
    state.captureFiles[3] = {{"path", "three.nam"}, {"name", "Three"}};
    state.captureFiles[1] = {{"path", "one.nam"}};
    // Slot 5 has no file, and 9 and -1 are no slots at all. The writer has to skip these three
    // without indexing outside the eight, leaving slots 3 and 1 in that order.
    state.chainOrder = {3, 5, 1, 9, -1};
    state.values[captureParamId(3, 1)] = 0.75;
    // These two tell the output mode's rule apart from rounding. Over three equal ranges 0.6 x 3 =
    // 1.8 picks index 1, normalized, and 0.7 x 3 = 2.1 picks index 2, calibrated; rounding to the
    // nearest of 0, 0.5 and 1 would give normalized for both.
    state.values[captureParamId(3, 3)] = 0.6;
    state.values[captureParamId(1, 3)] = 0.7;
    state.values[captureParamId(1, 8)] = 0.123;
    state.values[327] = 0.5;
    state.values[301] = 0.49;
    const json written = writeChainSection(state);
    ASSERT_EQ(written["slots"].size(), 2u);
    EXPECT_EQ(written["slots"][0]["capture"], state.captureFiles[3]);
    EXPECT_EQ(written["slots"][0]["in_db"], 12.0);
    EXPECT_EQ(written["slots"][0]["output"], "normalized");
    EXPECT_EQ(written["slots"][1]["output"], "calibrated");
    EXPECT_EQ(written["amp_bypass"], true);
    EXPECT_EQ(written["quality"], "eco");

    // Old slot 3 becomes 0, and old slot 1 keeps its number because it plays second.
    const PresetLoad load = read(written, ctx.freshLoad());
    EXPECT_EQ(load.state.chainOrder, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(load.state.captureFiles[0], state.captureFiles[3]);
    EXPECT_EQ(load.state.captureFiles[1], state.captureFiles[1]);
    EXPECT_EQ(load.state.values.at(captureParamId(0, 1)), 0.75);
    // The mode was saved by name, so 0.6 and 0.7 return as the names' own values, 0.5 and 1.0.
    EXPECT_EQ(load.state.values.at(captureParamId(0, 3)), 0.5);
    EXPECT_EQ(load.state.values.at(captureParamId(1, 3)), 1.0);
    // The tone value goes out on the 0 to 10 scale as decimal text would show it and is divided
    // again, so a tiny tolerance is allowed.
    EXPECT_NEAR(load.state.values.at(captureParamId(1, 8)), 0.123, 1e-7);
    expectSlotDefaults(load, 2);
}

}  // namespace
