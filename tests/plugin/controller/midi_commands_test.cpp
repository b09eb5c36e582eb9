// The editor's MIDI commands: their errors, the MIDI state and catching up
// with a mapping file changed outside the plug-in.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/plugin/controller/midi_controller_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;
using vesh::test::MidiControllerTest;

namespace {

using MidiCommands = MidiControllerTest;

// Only an unknown function name leaves the state out of its reply. A known function that refuses
// its arguments answers the error together with the current state, so the caller gets both from
// one call.
TEST_F(MidiCommands, BadArgumentsAnswerTheirErrors) {
    auto instance = open();
    auto& c = *instance->controller;
    // Parameter 900 is continuous (0 steps) and 201 is on / off (1 step). Which errors a target
    // can give depends on that step count.
    const json knob900 = {{"target", "param"}, {"param", 900}};
    const json toggleGate = {{"target", "toggle"}, {"param", 201}};
    struct Case {
        std::string fn;
        json args;
        std::string error;
        bool state;
    };
    // Recall slots count from 1 and must be JSON integers, so 0, 17, the float 3.0 and the string
    // "3" fail alike. Among the parameters, 300 has 3 steps and so takes no curve, 900 is
    // continuous and so cannot be toggled, 901 is read-only, and 2005 is itself a MIDI proxy
    // (Preset Recall 6).
    const Case cases[] = {
        {"", json::array(), "unknown MIDI function ''", false},
        {"State", json::array(), "unknown MIDI function 'State'", false},
        {"setRecall", {0}, "slot 1..16", true},
        {"setRecall", {17}, "slot 1..16", true},
        {"setRecall", {3.0}, "slot 1..16", true},
        {"setRecall", {"3"}, "slot 1..16", true},
        {"assign", {knob900, {{"cc", 128}}}, "not a MIDI controller (CC 0..127, channel 1..16)", true},
        {"assign", {knob900}, "not a MIDI controller (CC 0..127, channel 1..16)", true},
        {"assign", {json::object(), {{"cc", 1}}}, "not a MIDI target", true},
        {"curve", {toggleGate, json::object()}, "not a knob's MIDI target", true},
        {"curve", {{{"target", "param"}, {"param", 300}}, json::object()},
         "only a knob (a continuous control) has a range and a curve", true},
        {"curve", {knob900, "exp"}, "not a response: {min, max, curve, shape}", true},
        {"curve", {knob900, {{"curve", "square"}}}, "not a response: {min, max, curve, shape}", true},
        {"learn", {{{"target", "toggle"}, {"param", 900}}}, "only an on / off control can be toggled", true},
        {"learn", {{{"target", "param"}, {"param", 2005}}}, "not a MIDI-controllable parameter", true},
        {"learn", {{{"target", "param"}, {"param", 901}}}, "not a MIDI-controllable parameter", true},
        {"learn", {{{"target", "param"}, {"param", 102}}}, "not a MIDI-controllable parameter", true},
        {"learn", {{{"target", "channel"}, {"id", "x"}}}, "channel 'x' is not installed", true},
        {"learn", {{{"target", "amp"}, {"id", "x"}}}, "amp 'x' is not installed", true},
        {"clear", {42}, "not a MIDI target", true},
    };
    for (const auto& k : cases) {
        const json reply = c.midiCall(k.fn, k.args);
        EXPECT_EQ(reply["ok"], false) << k.fn << " " << k.args.dump();
        EXPECT_EQ(reply["error"], k.error) << k.fn << " " << k.args.dump();
        EXPECT_EQ(reply.contains("state"), k.state) << k.fn << " " << k.args.dump();
    }
    // The table holds several learn and assign calls, and none of them may leave a learn pending
    // or a mapping behind. The state call takes null as well as an empty argument array.
    EXPECT_FALSE(c.midi().midiLearning);
    EXPECT_TRUE(c.midiCall("state", nullptr)["mappings"].empty());
}

// The steps build on one map, so their order matters: the slot and proxy numbers expected further
// down depend on what was assigned before.
TEST_F(MidiCommands, TheStateShowsMappingsResponsesAndRecallSlots) {
    auto instance = open();
    auto& c = *instance->controller;
    const json knob900 = {{"target", "param"}, {"param", 900}};
    ASSERT_EQ(c.midiCall("assign", {knob900, {{"cc", 7}}})["ok"], true);
    // A mapping from a version that has knob 950.
    std::string error;
    // Edits the map directly, since the test controller registers no parameter 950.
    ASSERT_TRUE(c.midi().commitMidiEdit(
        [](OlvarenVesh::midi::Map& m, std::string* e) {
            OlvarenVesh::MidiMapping knob;
            knob.param = 950;
            return m.assign({8, 2}, knob, e);
        },
        &error));
    // An absolute path inside the folder that VESH_PRESETS_DIR names is stored relative to it, so
    // the state shows "Mine/Lead.veshpreset", with the folder as category and the stem as name.
    // The file is never created: setRecall accepts it all the same, and the state reports exists
    // as false.
    ASSERT_EQ(c.midiCall("setRecall", {3, (dir / "presets" / "Mine" / "Lead.veshpreset").string()})["ok"], true);
    // A direct assign fills the same record as a learn. The "how" field tells them apart: "manual"
    // here, "host" or "probe" when a moved controller completed a learn.
    EXPECT_EQ(c.midi().midiLastLearn["how"], "manual");

    json state = c.midiCall("state", json::array());
    // ASSERT ends the test on a wrong count, as the lines below index both entries.
    ASSERT_EQ(state["mappings"].size(), 2u);
    const json plain = state["mappings"][0];
    EXPECT_EQ(plain["title"], "Output Level");
    EXPECT_EQ(plain["sourceText"], "CC 7");
    EXPECT_EQ(plain["valid"], true);
    EXPECT_EQ(plain["hostParam"], 900);
    EXPECT_EQ(plain["curveable"], true);
    // A mapping without a response of its own still reports the full default: linear, 0 to 1,
    // shape 0.5. It has no proxy key, because only a shaped response takes a curve slot; until
    // then the host drives parameter 900 itself.
    const json response = plain["response"];
    EXPECT_EQ(response["curve"], "linear");
    EXPECT_EQ(response["min"], 0.0);
    EXPECT_EQ(response["max"], 1.0);
    EXPECT_EQ(response["shape"], 0.5);
    EXPECT_TRUE(response.contains("minText") && response.contains("maxText") && response.contains("units"));
    EXPECT_FALSE(response.contains("proxy"));
    // A knob this version lacks stays in the map, marked.
    EXPECT_EQ(state["mappings"][1]["valid"], false);
    EXPECT_EQ(state["mappings"][1]["title"], "Param 950 (not in this version)");
    EXPECT_FALSE(state["mappings"][1].contains("curveable"));

    // The array counts from 0 and the slots from 1, so slot 3 is entry 2.
    const json slot3 = state["recall"][2];
    EXPECT_EQ(slot3["slot"], 3);
    EXPECT_EQ(slot3["preset"], "Mine/Lead.veshpreset");
    EXPECT_EQ(slot3["name"], "Lead");
    EXPECT_EQ(slot3["category"], "Mine");
    EXPECT_EQ(slot3["factory"], false);
    EXPECT_EQ(slot3["exists"], false);
    // Comparing the whole object also proves that an empty slot has no name, category, factory or
    // exists key.
    EXPECT_EQ(state["recall"][0], (json{{"preset", ""}, {"slot", 1}}));
    // Both mappings are knobs, which take no action slot, so none of the 32 is used.
    EXPECT_EQ(state["actions"], (json{{"max", 32}, {"used", 0}}));
    EXPECT_EQ(state["recallSlots"], 16);
    EXPECT_EQ(state["file"], (dir / "map.veshmidimap").string());

    // A shaped response adds its curve slot.
    const json curved = c.midiCall("curve", {knob900, {{"min", 0.2}, {"max", 0.8}, {"curve", "exp"}}});
    EXPECT_EQ(curved["ok"], true);
    EXPECT_EQ(curved["error"], "");
    // Curve proxies count from 1, and proxy 1 is parameter 2060. Knob 950 has no shaped response,
    // so one slot is in use.
    EXPECT_EQ(curved["state"]["mappings"][0]["response"]["proxy"], 1);
    EXPECT_EQ(curved["state"]["curves"]["used"], 1);

    // Slot 3 with no path clears it; clearAll keeps the recall slots.
    c.midiCall("setRecall", {4, "Other.veshpreset"});
    EXPECT_EQ(c.midiCall("setRecall", {3})["state"]["recall"][2]["preset"], "");
    state = c.midiCall("clearAll", json::array())["state"];
    EXPECT_TRUE(state["mappings"].empty());
    EXPECT_EQ(state["recall"][3]["preset"], "Other.veshpreset");
}

// A path that names no preset answers an error and leaves the slot, also in
// the mapping file.
TEST_F(MidiCommands, SetRecallWithAnUnusablePathKeepsTheSlot) {
    auto instance = open();
    auto& c = *instance->controller;
    ASSERT_EQ(c.midiCall("setRecall", {3, "Kept.veshpreset"})["ok"], true);
    // The byte 0xFF cannot occur in UTF-8. By default nlohmann's dump throws on such a string, so
    // the path has to be refused before it gets into the map.
    const json reply = c.midiCall("setRecall", {3, "Bad \xFF name.veshpreset"});
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], "not a usable preset path");
    EXPECT_EQ(reply["state"]["recall"][2]["preset"], "Kept.veshpreset");
    auto reopened = open();
    EXPECT_EQ(reopened->controller->midiCall("state", nullptr)["recall"][2]["preset"], "Kept.veshpreset");
}

// Starting and ending a learn both ask the host to read its MIDI assignments again. The answers
// differ in between: learn proxies while a learn is pending, mapped parameters otherwise. The
// count runs on, 1 after learn and 2 after cancel.
TEST_F(MidiCommands, LearnAndCancelTellTheHost) {
    auto instance = open();
    auto& c = *instance->controller;
    const json reply = c.midiCall("learn", {{{"target", "toggle"}, {"param", 201}, {"name", "Stomp"}}});
    EXPECT_EQ(reply["ok"], true);
    EXPECT_TRUE(c.midi().midiLearning);
    EXPECT_EQ(c.midi().midiLearnTarget.name, "Stomp");
    // The name sent with the target stays on the target, but the title is built from the
    // parameter, so it says Gate and not Stomp.
    EXPECT_EQ(reply["state"]["learning"]["title"], "Gate (toggle)");
    EXPECT_TRUE(reply["state"]["learning"]["seconds"].is_number_float());
    EXPECT_EQ(instance->handler->restarts(kMidiCCAssignmentChanged), 1);
    EXPECT_EQ(c.midiCall("cancel", json::array())["state"]["learning"], nullptr);
    EXPECT_EQ(instance->handler->restarts(kMidiCCAssignmentChanged), 2);
}

// The catching up does not depend on the command succeeding: the unknown name is refused, yet the
// new map has reached the titles, the peer and the host.
TEST_F(MidiCommands, AFileChangedOutsideIsCaughtUpByAnyCommand) {
    auto instance = open();
    auto& c = *instance->controller;
    {
        // The inner block closes the stream, so the text is written before the stamp is moved
        // below. A close after that could set the stamp back to the present.
        std::ofstream file(dir / "map.veshmidimap");
        // Both entries name their slots, and these are kept rather than numbered afresh: action 4
        // is parameter 2020 + 4 - 1 = 2023, and curve proxy 3 is 2060 + 3 - 1 = 2062.
        file << R"({"format": "olvarenvesh.midimap", "version": 1, "mappings": [
            {"cc": 5, "target": "toggle", "param": 201, "action": 4},
            {"cc": 6, "target": "param", "param": 900, "min": 0.1, "max": 0.9, "curve": "log", "proxy": 3}]})";
    }
    // A new stamp for the store to notice.
    std::filesystem::last_write_time(dir / "map.veshmidimap",
                                     std::filesystem::last_write_time(dir / "map.veshmidimap") + std::chrono::seconds(5));
    const json reply = c.midiCall("no such thing", json::array());
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(c.midi().paramTitle(2023), "MIDI Toggle: Gate");
    EXPECT_EQ(c.midi().paramTitle(2062), "MIDI Curve: Output Level");
    ASSERT_FALSE(instance->peer->received.empty());
    // The file gives no shape, so the default 0.5 is sent; "log" travels as curve 2.
    EXPECT_EQ(instance->peer->received.back().json,
              R"([{"curve":2,"max":0.9,"min":0.1,"param":900,"proxy":3,"shape":0.5}])");
    // Two titles changed, but the host gets a single restart for them.
    EXPECT_EQ(instance->handler->restarts(kMidiCCAssignmentChanged), 1);
    EXPECT_EQ(instance->handler->restarts(kParamTitlesChanged), 1);
}

}  // namespace
