// Reading and writing the sections object: the input and output sections,
// the frame's order and revision rule, and the shared JSON helpers.

#include "plugin/presets/preset_sections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/cab/packs/cab_catalogue.h"
#include "plugin/presets/preset_json.h"
#include "plugin/presets/preset_value_laws.h"
#include "plugin/processor/param_table.h"
#include "tests/plugin/controller/catalogue_controller_support.h"

namespace {

using namespace OlvarenVesh;
using nlohmann::json;

// The registered defaults of an initialised controller with no amps.
class PresetSections : public vesh::test::ControllerWithCatalogue {
protected:
    void SetUp() override {
        start(false);
        // Registered ids have gaps, and paramIndex is negative for an id the table does not hold.
        // An id of 2000 or more would be missed here, so the bound has to grow with the table.
        for (std::int32_t id = 0; id < 2000; ++id)
            if (paramIndex(id) >= 0) controller->recordDefaultValue(static_cast<Steinberg::Vst::ParamID>(id));
        defaults.values.insert(controller->defaultValues.begin(), controller->defaultValues.end());
    }
    // base is the state before the load. The tests vary it to tell values the document sets from
    // values it leaves alone.
    PresetLoad read(const json& document, const PresetState& base) {
        return readPresetSections(document, base, context);
    }

    PresetState defaults;
    std::vector<vesh::ChannelInfo> infos;
    AmpParamModel model;
    // Looks at the three members above rather than at copies:
    // KnobMemoryGrowsToTheInstalledChannels resizes infos later and expects the reader to see it.
    // They are declared first so that they exist when this is built.
    AmpSectionContext context{infos, model, defaults};
};

// Every object at every level has its keys in ascending byte order.
bool keysAscending(const json& value) {
    // The order of an array's elements is free, but objects inside them still have to be checked.
    if (value.is_array()) {
        for (const json& e : value)
            if (!keysAscending(e)) return false;
        return true;
    }
    if (!value.is_object()) return true;
    std::string last;
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        // The first key has nothing to be compared with. Without the flag an empty first key would
        // fail, since "" is not less than the initial "".
        if (!first && !(last < it.key())) return false;
        last = it.key();
        first = false;
        if (!keysAscending(it.value())) return false;
    }
    return true;
}

TEST_F(PresetSections, InputSectionTakesDefaultsForWhatIsMissing) {
    const PresetLoad load = read(json::parse(R"({"sections": {"input": {"gate": {"threshold_db": -120}}}})"), defaults);
    // -120 lies below the range's bottom of -96 dB and is clamped to 0, which is written back as
    // -96.0. The missing members become 0 dB, (0 + 24) / 48 = 0.5, gate off, and 100 ms, ln(100 /
    // 5) / ln(400) = 0.5, because 20 squared is 400.
    EXPECT_EQ(load.state.values.at(202), 0.0);
    EXPECT_DOUBLE_EQ(load.state.values.at(200), 0.5);
    EXPECT_EQ(load.state.values.at(201), 0.0);
    EXPECT_NEAR(load.state.values.at(203), 0.5, 1e-12);
    const json written = writeInputSection(load.state);
    EXPECT_EQ(written.dump(), R"({"gain_db":0.0,"gate":{"on":false,"release_ms":100.0,"threshold_db":-96.0}})");

    const PresetLoad gain = read(json::parse(R"({"sections": {"input": {"gain_db": 6, "gate": {"on": true}}}})"), defaults);
    // (6 + 24) / 48 = 0.625 is exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(gain.state.values.at(200), 0.625);
    EXPECT_EQ(gain.state.values.at(201), 1.0);
    EXPECT_EQ(writeInputSection(gain.state)["gain_db"], 6.0);

    // Members of the wrong type fall back too; "gate" that is no object.
    const PresetLoad odd =
        read(json::parse(R"({"sections": {"input": {"gain_db": "6", "gate": [1]}}})"), defaults);
    // The text "6" is not parsed as a number, so the gain is 0 dB again. The threshold falls back
    // to -60 dB, which is (-60 + 96) / 96 = 0.375.
    EXPECT_DOUBLE_EQ(odd.state.values.at(200), 0.5);
    EXPECT_EQ(odd.state.values.at(202), 0.375);
}

TEST_F(PresetSections, OutputSection) {
    PresetState base = defaults;
    base.values[900] = 0.9;
    // An output section that is present but empty sets 0 dB, which is 0.5, while a missing one or
    // one that is no object leaves the 0.9 of base. 12 dB gives (12 + 24) / 48 = 0.75.
    EXPECT_EQ(read(json::parse(R"({"sections": {"output": {}}})"), base).state.values.at(900), 0.5);
    EXPECT_EQ(read(json::parse(R"({"sections": {"output": {"gain_db": 12}}})"), base).state.values.at(900), 0.75);
    EXPECT_EQ(read(json::parse(R"({"sections": {}})"), base).state.values.at(900), 0.9);
    EXPECT_EQ(read(json::parse(R"({"sections": {"output": 3}})"), base).state.values.at(900), 0.9);
    // A section of the wrong type is skipped as a whole.
    EXPECT_EQ(read(json::parse(R"({"sections": {"input": [], "output": []}})"), base).state.values.count(200),
              base.values.count(200));
}

TEST_F(PresetSections, RevisionDecidesAboutAMissingChain) {
    PresetState base = defaults;
    // A capture in slot 2 and an order naming it make both halves of an emptied chain visible.
    base.captureFiles[2] = json{{"path", "/a.nam"}};
    base.chainOrder = {2};
    struct Case {
        const char* document;
        bool emptied;
    };
    // A missing chain means an empty one below revision 2 and an untouched one from 2 on. No
    // revision, 1.5, a boolean and the text "4x" all fall on the old side; "4" is a number as a
    // whole and counts as 4. At revision 2 an empty chain object empties the chain, while a chain
    // of the wrong type acts like a missing one.
    const std::vector<Case> cases = {
        {R"({"revision": 1, "sections": {}})", true},
        {R"({"sections": {}})", true},
        {R"({"revision": 1.5, "sections": {}})", true},
        {R"({"revision": 2, "sections": {}})", false},
        {R"({"revision": 4, "sections": {}})", false},
        {R"({"revision": "4", "sections": {}})", false},
        {R"({"revision": "4x", "sections": {}})", true},
        {R"({"revision": true, "sections": {}})", true},
        {R"({"revision": 2, "sections": {"chain": {}}})", true},
        {R"({"revision": 2, "sections": {"chain": []}})", false},
    };
    for (const Case& c : cases) {
        const PresetLoad load = read(json::parse(c.document), base);
        // chainRead is also true where an old document has no chain at all: it tells that the load
        // decided the chain, not that the document contained one.
        EXPECT_EQ(load.chainRead, c.emptied) << c.document;
        EXPECT_EQ(load.state.chainOrder.empty(), c.emptied) << c.document;
        EXPECT_EQ(load.state.captureFiles[2].is_null(), c.emptied) << c.document;
    }
    double revision = 0;
    // The number comes back through the argument and the verdict through the return value. Text
    // has to be a number from its first character, so a leading space is refused.
    EXPECT_TRUE(presetRevision(json::parse(R"({"revision": "3"})"), revision));
    EXPECT_EQ(revision, 3.0);
    EXPECT_FALSE(presetRevision(json::parse(R"({"revision": ""})"), revision));
    EXPECT_FALSE(presetRevision(json::parse(R"({"revision": " 3"})"), revision));
}

TEST_F(PresetSections, KnobMemoryGrowsToTheInstalledChannels) {
    infos.resize(3);
    PresetState base = defaults;
    // One row meets three channels: row 0 keeps its 0.1, rows 1 and 2 are added at 0.5, and the
    // used flags are extended with false.
    base.ampKnobMemory.push_back({});
    base.ampKnobMemory[0].fill(0.1f);
    base.usedAmpChannels = {true};
    const PresetLoad load = read(json::object(), base);
    ASSERT_EQ(load.state.ampKnobMemory.size(), 3u);
    EXPECT_EQ(load.state.ampKnobMemory[0][0], 0.1f);
    for (std::size_t row = 1; row < 3; ++row)
        for (float v : load.state.ampKnobMemory[row]) EXPECT_EQ(v, 0.5f);
    EXPECT_EQ(load.state.usedAmpChannels, (std::vector<bool>{true, false, false}));

    // Never shortened.
    infos.resize(1);
    // This load starts from the three rows of the one before while one channel is left, so knob
    // positions outlive the removal of a channel.
    EXPECT_EQ(read(json::object(), load.state).state.ampKnobMemory.size(), 3u);
}

TEST_F(PresetSections, WrittenSectionsHaveSortedKeysAndAKeptAmp) {
    PresetState state = defaults;
    state.values[900] = 0.6;
    state.values[203] = 0.25;
    // With no amp installed there is nothing to build an amp section from, so this object has to
    // come out unchanged, including members no reader knows.
    const json kept = json::parse(R"({"package_id": "gone", "b": 1, "a": {"z": 1, "y": 2}})");
    const json sections = writePresetSections(state, context, kept);
    EXPECT_TRUE(keysAscending(sections));
    EXPECT_EQ(sections["amp"], kept);
    // 0.6 * 48 - 24 = 4.8 dB.
    EXPECT_EQ(sections["output"].dump(), R"({"gain_db":4.8})");
    // 0.25 stands for 5 * 400^0.25 = 22.360679..., which is rounded to six decimals on writing.
    EXPECT_EQ(sections["input"]["gate"]["release_ms"], 22.36068);
    for (const char* key : {"cab", "chain", "fx_post", "fx_pre", "input", "output"})
        EXPECT_TRUE(sections.contains(key)) << key;
    // No installed amp and nothing kept: no "amp".
    EXPECT_FALSE(writePresetSections(state, context, nullptr).contains("amp"));
    // A kept value that is no object counts as nothing kept.
    EXPECT_FALSE(writePresetSections(state, context, json::array()).contains("amp"));

    // Absent values read as 0.
    EXPECT_EQ(writeInputSection(PresetState{}).dump(),
              R"({"gain_db":-24.0,"gate":{"on":false,"release_ms":5.0,"threshold_db":-96.0}})");
}

TEST(PresetJson, MembersAndFallbacks) {
    const json doc = json::parse(R"({"a": {"b": {"c": 3}}, "s": "text", "n": 2.5, "u": 7, "t": true, "arr": []})");
    EXPECT_EQ(jsonMember(jsonMember(jsonMember(doc, "a"), "b"), "c"), 3);
    // A miss yields null and a lookup in null yields null again, so readers can chain lookups
    // without checking each level.
    EXPECT_TRUE(jsonMember(jsonMember(doc, "x"), "y").is_null());
    // Equal addresses show that both misses return one shared null, not something inside the
    // temporary json(5), which is gone after this statement.
    EXPECT_EQ(&jsonMember(doc, "x"), &jsonMember(json(5), "y"));
    EXPECT_EQ(jsonStringOr(doc, "s", "f"), "text");
    EXPECT_EQ(jsonStringOr(doc, "n", "f"), "f");
    EXPECT_EQ(presetNumberOr(doc, "n", 0), 2.5);
    EXPECT_EQ(presetNumberOr(doc, "u", 0), 7.0);
    EXPECT_EQ(presetNumberOr(doc, "s", -1), -1.0);
    EXPECT_TRUE(jsonBoolOr(doc, "t", false));
    // 7 is not taken for true: only a JSON boolean counts, just as a number is not turned into
    // text above.
    EXPECT_FALSE(jsonBoolOr(doc, "u", false));
    // These checks let a reader accept a missing member and still refuse one of the wrong type.
    EXPECT_TRUE(jsonAbsentOrObject(doc, "a"));
    EXPECT_TRUE(jsonAbsentOrObject(doc, "missing"));
    EXPECT_FALSE(jsonAbsentOrObject(doc, "arr"));
    EXPECT_TRUE(jsonAbsentOrArray(doc, "arr"));
    EXPECT_FALSE(jsonAbsentOrArray(doc, "a"));
}

TEST(PresetJson, TextHelpers) {
    // Cuts after the first slash only, so a channel part may contain slashes itself.
    EXPECT_EQ(channelPartOfId("pkg.id/Lead/2"), "Lead/2");
    EXPECT_EQ(channelPartOfId("plain"), "plain");
    EXPECT_EQ(majorVersionText("2.1.0"), "2");
    EXPECT_EQ(majorVersionText("7"), "7");
    // Only ASCII letters change; the two UTF-8 bytes of the umlaut pass through.
    EXPECT_EQ(lowerCased("AbC-\xc3\x84"), "abc-\xc3\x84");
    // The first match wins: "LEAD" at 1 comes before the exact "lead" at 2.
    EXPECT_EQ(indexOfTextIgnoringCase({"Clean", "LEAD", "lead"}, "lead"), 1);
    EXPECT_EQ(indexOfTextIgnoringCase({"Clean"}, "Crunch"), -1);
    // Measured between the ends of the list, not by its entries: (3 - 1) / (5 - 1) = 0.5. Values
    // outside are clamped, and a list without width gives 0 instead of a division by zero.
    EXPECT_EQ(positionInRange({1, 2, 5}, 3), 0.5);
    EXPECT_EQ(positionInRange({1, 2, 5}, 9), 1.0);
    EXPECT_EQ(positionInRange({1, 2, 5}, -9), 0.0);
    EXPECT_EQ(positionInRange({1}, 3), 0.0);
    EXPECT_EQ(positionInRange({5, 5}, 3), 0.0);
    // 1000 + 16 * 7 + 8 = 1120: each effect slot takes a stride of 16 ids.
    EXPECT_EQ(fxParamId(7, 8), 1120u);
    EXPECT_EQ(captureParamId(7, 8), 620u);
    PresetState state;
    state.values[5] = 0.25;
    EXPECT_EQ(stateValue(state, 5, 1), 0.25);
    EXPECT_EQ(stateValue(state, 6, 1), 1.0);
}

TEST(PresetJson, CabCodeByNameIgnoresCase) {
    vesh::dsp::CabCatalogue catalogue;
    catalogue.packs.resize(2);
    catalogue.packs[0].code = 3;
    catalogue.packs[0].name = "Closed 4x12";
    catalogue.packs[1].code = 9;
    catalogue.packs[1].name = "User IR";
    // The result is the pack's own code, 3, not its index, 0; -1 means that no name matches.
    EXPECT_EQ(cabCodeByName(catalogue, "closed 4X12"), 3);
    EXPECT_EQ(cabCodeByName(catalogue, "user ir"), 9);
    EXPECT_EQ(cabCodeByName(catalogue, "Open"), -1);
}

}  // namespace
