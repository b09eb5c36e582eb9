// The cab section over the shared IR-pack fixture: code 0 "Main" (positions
// Cap and Cone, mics "Mark 7" (formerly OLD7) and "Ribbon One", preamp alias
// Crunch -> Drive, distances 2 and 4, offsets 0 to 2), code 3 "Empty" (listed,
// no usable files), built-ins 5 to 9, and no entry for code 1.

#include "plugin/presets/cab_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/cab/packs/cab_legacy_migration.h"
#include "plugin/cab/packs/cab_selection_queries.h"
#include "plugin/presets/preset_json.h"
#include "plugin/presets/preset_value_laws.h"
#include "tests/plugin/cab/packs/cab_query_fixture.h"
#include "tests/plugin/presets/preset_test_context.h"

namespace {

using namespace OlvarenVesh;
using nlohmann::json;

// Parameters of microphone 1 that pick a recording: 402 is the position, 425 the microphone, 405
// the preamp. The order matters and is not numeric: it is the order of the "selectors" array in a
// preset and of CabSelectorValues, so entry i here always goes with entry i there.
constexpr std::array<std::uint32_t, 5> kMic1Selectors = {402, 425, 403, 404, 405};

// CabQueryTest provides the pack catalogue. writeCabMic and describeCabSelection get no catalogue
// as an argument, so they depend on what that base has set up.
class CabSection : public vesh::test::CabQueryTest {
protected:
    // Revision 4 reads the five-selector layout. Passing 3 sends the block through the migration
    // of the older four-value selection.
    PresetLoad readMic1(const json& block, int revision = 4) {
        PresetLoad load = ctx.freshLoad();
        readCabSection({{"mic1", block}}, load, ctx.context, revision);
        return load;
    }
    static std::array<double, 5> selectors(const PresetLoad& load) {
        std::array<double, 5> out{};
        for (std::size_t i = 0; i < 5; ++i) out[i] = load.state.values.at(kMic1Selectors[i]);
        return out;
    }
    // Asks the context for the defaults and does not spell them out, so the tests follow the
    // fixture if its defaults change.
    std::array<double, 5> defaultSelectors() const {
        std::array<double, 5> out{};
        for (std::size_t i = 0; i < 5; ++i) out[i] = defaultValue(ctx.context, kMic1Selectors[i]);
        return out;
    }

    vesh::test::PresetTestContext ctx;
};

// Mic 1 falls back to code 3, "Empty", which is itself not installed, so an unknown pack there
// gives two messages. Mic 2 falls back to a built-in cabinet and gives one.
TEST_F(CabSection, WarningsWordForWord) {
    // Microphone 1 names the installed pack unless the case is about it: the
    // fixture's default code 3 is a pack that is listed but not installed.
    const json installed = {{"pack", "Main"}};
    struct Case {
        const char* label;
        json cab;
        std::vector<std::string> warnings;
    };
    // Messages come in the order mic 1, mic 2, room. An absent, empty or non-text name is silent
    // and takes the default; a message needs a real name that was not found. Built-in sources have
    // no positions, so "X" is not reported for "user ir".
    const Case cases[] = {
        {"unknown pack", {{"mic1", {{"pack", "X"}}}},
         {"Mic 1: cab 'X' is unknown: Empty loaded", "Mic 1: cab 'Empty' is not installed"}},
        {"listed, not installed", {{"mic1", {{"pack", "Empty"}}}}, {"Mic 1: cab 'Empty' is not installed"}},
        {"missing position", {{"mic1", {{"pack", "Main"}, {"position", "X"}}}}, {"Mic 1: no position 'X' in Main"}},
        {"missing mic and preamp",
         {{"mic1", installed}, {"mic2", {{"pack", "Main"}, {"mic", "MK9"}, {"preamp", "Hot"}}}},
         {"Mic 2: no mic 'MK9' in Main", "Mic 2: no preamp 'Hot' in Main"}},
        {"unknown room", {{"mic1", installed}, {"room", {{"type", "X"}}}},
         {"Room: unknown type 'X': generated room loaded"}},
        {"in reading order",
         {{"room", {{"type", "hall"}}}, {"mic2", {{"pack", "Y"}}}, {"mic1", {{"pack", "Empty"}}}},
         {"Mic 1: cab 'Empty' is not installed", "Mic 2: cab 'Y' is unknown: Classic: Generated loaded",
          "Room: unknown type 'hall': generated room loaded"}},
        {"no type", {{"mic1", installed}, {"room", {{"size", 0.5}}}}, {}},
        {"empty type", {{"mic1", installed}, {"room", {{"type", ""}}}, {"mic2", {{"pack", ""}}}}, {}},
        {"type of another kind", {{"mic1", installed}, {"room", {{"type", 1}}}}, {}},
        {"pack name in other case", {{"mic1", {{"pack", "mAIN"}}}}, {}},
        {"built-in source", {{"mic1", {{"pack", "user ir"}, {"position", "X"}}}}, {}},
    };
    for (const auto& c : cases) {
        PresetLoad load = ctx.freshLoad();
        readCabSection(c.cab, load, ctx.context, 4);
        EXPECT_EQ(load.warnings, c.warnings) << c.label;
    }
    // The silent row above does not prove that "mAIN" was found. Code 0 does, because the fallback
    // would leave 3/15 = 0.2.
    PresetLoad load = ctx.freshLoad();
    readCabSection({{"mic1", {{"pack", "mAIN"}}}}, load, ctx.context, 4);
    EXPECT_EQ(load.state.values.at(401), 0.0);
}

// An empty section resets the selection and the microphone's other settings, but the paths of the
// user's own IR files must survive it.
TEST_F(CabSection, MissingBlockTakesDefaultsAndKeepsTheUserIr) {
    PresetLoad load = ctx.freshLoad();
    load.state.userIrPaths = {"/ir/mic1.wav", "/ir/mic2.wav", "/ir/room.wav"};
    // Each of these is moved off its default first, so the checks below can tell a reset from a
    // value that was simply left alone.
    load.state.values[401] = 0.0;
    load.state.values[406] = 0.2;
    load.state.values[407] = 1.0;
    load.state.values[402] = 0.7;
    readCabSection(json::object(), load, ctx.context, 4);
    EXPECT_DOUBLE_EQ(load.state.values.at(401), 3.0 / 15.0);
    EXPECT_EQ(selectors(load), defaultSelectors());
    EXPECT_EQ(load.state.values.at(406), 1.0);
    EXPECT_EQ(load.state.values.at(407), 0.0);
    EXPECT_EQ(load.state.values.at(410), 1.0);
    EXPECT_EQ(load.state.userIrPaths[0], "/ir/mic1.wav");
    EXPECT_EQ(load.state.userIrPaths[2], "/ir/room.wav");
    // Falling back to the default pack is reported like choosing it, because it is not installed.
    EXPECT_EQ(load.warnings, std::vector<std::string>{"Mic 1: cab 'Empty' is not installed"});
}

// Raw selectors stand in for names that cannot be looked up. Once the pack is installed the names
// decide, and the numbers are ignored without a message.
TEST_F(CabSection, SelectorsCountOnlyForAPackThatIsNotInstalled) {
    struct Case {
        const char* label;
        json block;
        std::array<double, 5> expected;  // empty array: the defaults
        bool useDefaults;
    };
    // Entries are repaired one by one: 2 becomes 1, -1 becomes 0, and the text "x" becomes 0. An
    // array of the wrong length is refused as a whole, because four numbers do not tell which
    // selector is absent.
    const Case cases[] = {
        {"five numbers, clamped", {{"pack", "Empty"}, {"selectors", {0.1, 2, -1, 0.4, "x"}}}, {0.1, 1, 0, 0.4, 0},
         false},
        {"four numbers", {{"pack", "Empty"}, {"selectors", {0.1, 0.2, 0.3, 0.4}}}, {}, true},
        {"installed pack", {{"pack", "Main"}, {"selectors", {0.1, 0.2, 0.3, 0.4, 0.5}}}, {}, true},
    };
    for (const auto& c : cases) {
        const PresetLoad load = readMic1(c.block);
        EXPECT_EQ(selectors(load), c.useDefaults ? defaultSelectors() : c.expected) << c.label;
    }
    EXPECT_TRUE(readMic1({{"pack", "Main"}, {"selectors", {0.1, 0.2, 0.3, 0.4, 0.5}}}).warnings.empty());
}

// Names are resolved one at a time, so one that fails does not discard the others.
TEST_F(CabSection, NamesSelectTheRecording) {
    // Mic and preamp still apply when the position is missing.
    const PresetLoad partial =
        readMic1({{"pack", "Main"}, {"position", "Edge"}, {"mic", "Ribbon One"}, {"preamp", "Drive"}});
    EXPECT_EQ(partial.state.values.at(401), 0.0);
    // "Edge" does not exist, so the position stays at its default while "Ribbon One", the second
    // of two microphones, still gives 1.0 and "Drive" gives 0.5.
    EXPECT_EQ(partial.state.values.at(402), defaultValue(ctx.context, 402));
    EXPECT_EQ(partial.state.values.at(425), 1.0);
    EXPECT_EQ(partial.state.values.at(405), 0.5);

    // A former mic token and a preamp alias select the same recording as the current names.
    const PresetLoad former = readMic1({{"pack", "Main"}, {"position", "cap"}, {"mic", "R-1"}, {"preamp", "Crunch"}});
    const PresetLoad current =
        readMic1({{"pack", "Main"}, {"position", "Cap"}, {"mic", "Ribbon One"}, {"preamp", "Drive"}});
    EXPECT_TRUE(former.warnings.empty());
    EXPECT_EQ(selectors(former), selectors(current));
    EXPECT_EQ(current.state.values.at(425), 1.0);
    EXPECT_EQ(current.state.values.at(405), 0.5);
}

// Reads each block by name, writes the result and expects the same names back. The rows cover the
// ends of the offset and distance ranges as well as points between them.
TEST_F(CabSection, InstalledNamesRoundTrip) {
    struct Case {
        const char* position;
        const char* mic;
        const char* preamp;
        double offset;
        double distance;
    };
    const Case cases[] = {
        {"Cap", "Mark 7", "Clean", 1, 2},
        {"Cap", "Mark 7", "Clean", 2, 4},
        {"Cap", "Mark 7", "Clean", 0.5, 3},
        {"Cone", "Mark 7", "Clean", 0, 2},
        {"Cap", "Ribbon One", "Drive", 0, 2},
    };
    for (const auto& c : cases) {
        const json block = {{"pack", "Main"}, {"position", c.position}, {"mic", c.mic}, {"preamp", c.preamp},
                            {"offset_in", c.offset}, {"distance_in", c.distance}, {"level", 0.5}, {"polarity", true}};
        const PresetLoad load = readMic1(block);
        // Ends the whole test at the first row that warns, since comparing names after a fallback
        // would only add misleading failures.
        ASSERT_TRUE(load.warnings.empty()) << c.position;
        const json written = writeCabMic(load.state, 0);
        EXPECT_EQ(written["pack"], "Main");
        EXPECT_EQ(written["position"], c.position);
        EXPECT_EQ(written["mic"], c.mic);
        EXPECT_EQ(written["preamp"], c.preamp);
        EXPECT_EQ(written["level"], 0.5);
        EXPECT_EQ(written["polarity"], true);
        // Raw selectors are written just for a pack that is not installed; here the names are
        // enough.
        EXPECT_FALSE(written.contains("selectors"));
        // Offset and distance are expected as the loaded selectors describe them, not as c.offset
        // and c.distance. What is asked for may differ slightly from what the float selectors can
        // express, so do not compare with the inputs directly.
        vesh::dsp::CabSelectorValues narrowed{};
        for (std::size_t i = 0; i < 5; ++i) narrowed[i] = static_cast<float>(selectors(load)[i]);
        const auto description = vesh::dsp::describeCabSelection(0, narrowed);
        ASSERT_TRUE(description.valid);
        EXPECT_EQ(written["offset_in"], round6(description.offset)) << c.position << " " << c.offset;
        EXPECT_EQ(written["distance_in"], round6(description.distance)) << c.position << " " << c.distance;
    }
}

// Three codes for which no position, microphone or preamp can be named. The fallbacks differ: an
// empty pack name, a name alone, or a name with the raw selectors.
TEST_F(CabSection, CodesWithoutPackDescriptionWriteNoNames) {
    struct Case {
        const char* label;
        double code;
        json expected;
    };
    // Parameter 401 holds code / 15. Selectors the state lacks are written as 0.0, hence [0.1,
    // 0.0, 0.0, 0.0, 1.0] although just the first and last were set.
    const Case cases[] = {
        {"no catalogue entry", 1.0 / 15, R"({"pack": "", "level": 0.0, "polarity": false})"_json},
        {"generated cabinet", 5.0 / 15, R"({"pack": "Classic: Generated", "level": 0.0, "polarity": false})"_json},
        {"pack not installed", 3.0 / 15,
         R"({"pack": "Empty", "selectors": [0.1, 0.0, 0.0, 0.0, 1.0], "level": 0.0, "polarity": false})"_json},
    };
    for (const auto& c : cases) {
        PresetState state;
        state.values[401] = c.code;
        state.values[402] = 0.1;
        state.values[405] = 1.0;
        EXPECT_EQ(writeCabMic(state, 0), c.expected) << c.label;
    }
    // Code 1 does not survive saving: it is written as an empty name, which reads back as the
    // default code 3.
    PresetState state;
    state.values[401] = 1.0 / 15;
    const PresetLoad back = readMic1(writeCabMic(state, 0));
    EXPECT_DOUBLE_EQ(back.state.values.at(401), 3.0 / 15.0);
}

TEST_F(CabSection, RoomCutsAndMix) {
    // Cuts and mix start away from their defaults, because an absent cut or mix must keep the
    // current value, unlike absent room members.
    PresetLoad base = ctx.freshLoad();
    base.state.values[422] = 0.3;
    base.state.values[423] = 0.6;
    base.state.values[424] = 0.7;
    PresetLoad kept = base;
    readCabSection(json::parse(R"({"room": {"on": true, "type": "user_ir"}})"), kept, ctx.context, 4);
    EXPECT_EQ(kept.state.values.at(422), 0.3);
    EXPECT_EQ(kept.state.values.at(423), 0.6);
    EXPECT_EQ(kept.state.values.at(424), 0.7);
    // 416 is the room switch and 417 its type, where 1/7 is "user_ir". Size (418) and predelay
    // (420) are missing from the block and take 0.35 and 0.08.
    EXPECT_EQ(kept.state.values.at(416), 1.0);
    EXPECT_DOUBLE_EQ(kept.state.values.at(417), 1.0 / 7.0);
    EXPECT_EQ(kept.state.values.at(418), 0.35);
    EXPECT_DOUBLE_EQ(kept.state.values.at(420), 0.08);

    // Each number but the level lies outside its range and has to stop at the nearer end: 10 Hz
    // gives 0, 30000 Hz gives 1, and 250 ms of predelay gives 1.
    PresetLoad set = base;
    readCabSection(json::parse(R"({"low_cut_hz": 10, "high_cut_hz": 30000, "mix": 3,
        "room": {"predelay_ms": 250, "size": -1, "level": 0.5, "user_ir": "/r.wav"}})"),
                   set, ctx.context, 4);
    EXPECT_EQ(set.state.values.at(422), 0.0);
    EXPECT_EQ(set.state.values.at(423), 1.0);
    EXPECT_EQ(set.state.values.at(424), 1.0);
    EXPECT_EQ(set.state.values.at(420), 1.0);
    EXPECT_EQ(set.state.values.at(418), 0.0);
    EXPECT_EQ(set.state.userIrPaths[2], "/r.wav");

    PresetState state;
    state.values[417] = 2.0 / 7.0;
    // Predelay spans 100 ms, so 0.08 is written as 8 ms. A low cut of 1.0 is the top of its range,
    // 500 Hz.
    state.values[420] = 0.08;
    state.values[422] = 1.0;
    const json written = writeCabSection(state);
    EXPECT_EQ(written["room"]["type"], "generated");
    EXPECT_EQ(written["room"]["predelay_ms"], 8.0);
    EXPECT_EQ(written["low_cut_hz"], 500.0);
    EXPECT_EQ(written["high_cut_hz"], 20000.0);  // absent: the top
    EXPECT_EQ(written["mix"], 1.0);
    // No room file was set, so the key is left out and not written as an empty path.
    EXPECT_FALSE(written["room"].contains("user_ir"));
    state.values[417] = 1.0 / 7.0;
    EXPECT_EQ(writeCabSection(state)["room"]["type"], "user_ir");
}

// The older layout had no microphone selector, so its four values are position, distance, sideways
// and preamp. They are worked out on the old grid first and then converted to five.
TEST_F(CabSection, OlderBlocksMigrateTheirFourValueSelection) {
    // Legacy grid of Main: positions Cap, Cone; distances 0, 1, 2; sideways 2, 4.
    const json block = {{"pack", "Main"}, {"position", "Cap"}, {"distance_in", 0.5}, {"preamp", "Clean"}};
    const PresetLoad load = readMic1(block, 3);
    EXPECT_TRUE(load.warnings.empty());
    vesh::dsp::CabSelectorValues expected{};
    // 0.5 on a grid that runs from 0 to 2 is 0.25. Cap and Clean are first in their lists and give
    // 0, and the missing sideways value takes the default of 404.
    ASSERT_TRUE(vesh::dsp::migrateCabSelection(
        0, {0.0f, 0.25f, static_cast<float>(defaultValue(ctx.context, 404)), 0.0f}, expected));
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(static_cast<float>(selectors(load)[i]), expected[i]) << i;

    const PresetLoad missing = readMic1({{"pack", "Main"}, {"position", "Dome"}, {"preamp", "Hot"}}, 3);
    EXPECT_EQ(missing.warnings, (std::vector<std::string>{"Mic 1: no position 'Dome' in Main",
                                                          "Mic 1: no preamp 'Hot' in Main"}));

    const PresetLoad absent = readMic1({{"pack", "Empty"}, {"selectors", {0.1, 0.2, 0.3, 0.4}}}, 3);
    EXPECT_EQ(absent.warnings, std::vector<std::string>{"Mic 1: cab 'Empty' is not installed"});
    // The four old numbers cannot be migrated without the pack, so they go to 402, 403, 404 and
    // 405 in turn, and 425, which the old layout did not have, takes its default.
    EXPECT_EQ(selectors(absent), (std::array<double, 5>{0.1, defaultValue(ctx.context, 425), 0.2, 0.3, 0.4}));
}

// An older block may hold a microphone token where the position belongs. "R1" therefore has to
// pick the ribbon recording and not be reported as a missing position.
TEST_F(CabSection, OlderBlockNamingAMicTokenSelectsItsRecording) {
    const PresetLoad load =
        readMic1({{"pack", "Main"}, {"position", "R1"}, {"preamp", "Crunch"}, {"distance_in", 2}, {"sideways_in", 1}},
                 3);
    EXPECT_TRUE(load.warnings.empty());
    vesh::dsp::CabPresetValues expected{};
    // The expected knobs are looked up directly from the token, the preamp alias and the block's
    // two numbers, so the test holds no selector values of its own.
    ASSERT_TRUE(vesh::dsp::cabKnobsForSelection(0, "R1", "Crunch", 1, 2, expected));
    EXPECT_EQ(selectors(load), expected);
}

}  // namespace
