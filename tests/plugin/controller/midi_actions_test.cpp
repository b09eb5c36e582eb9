// What a fired MIDI trigger does: preset recalls, preset steps, toggles and
// amp selections, and recall slots following a renamed user preset.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/controller/midi_amp_targets.h"
#include "tests/plugin/controller/midi_controller_support.h"
#include "tests/plugin/midi/midi_test_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace mt = vesh::test::midi;
using vesh::test::MidiControllerTest;
using OlvarenVesh::midi::Map;

namespace {

class MidiActions : public MidiControllerTest {
protected:
    // An empty object is enough content, because the tests look at which path reaches the loader
    // and not at what the file holds.
    void writeFile(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "{}";
    }
    // Slots are changed through commitMidiEdit, and returning true from the callback accepts the
    // edit. A failed ASSERT here leaves just this helper; the calling test goes on and fails at
    // its own checks.
    void setRecall(OlvarenVesh::OlvarenVeshController& c, int slot, const std::string& reference) {
        std::string error;
        ASSERT_TRUE(c.midi().commitMidiEdit(
            [&](Map& m, std::string*) {
                m.recall[static_cast<std::size_t>(slot)] = reference;
                return true;
            },
            &error));
    }
};

TEST_F(MidiActions, RecallSlotsLoadTheirPresetsOrSayWhy) {
    auto instance = open();
    auto& c = *instance->controller;
    const auto factory = dir / "resources" / "factory";
    writeFile(factory / "Clean" / "Glass.veshpreset");
    // This is the file that slot 3's reference reaches: two levels up from resources/factory is
    // dir. It exists, so the refusal expected for slot 3 comes from leaving the factory folder and
    // not from a missing file.
    writeFile(dir / "outside.veshpreset");
    writeFile(dir / "presets" / "Mine" / "Lead.veshpreset");
    setRecall(c, 1, "missing.veshpreset");
    setRecall(c, 2, "factory:Clean/Glass.veshpreset");
    setRecall(c, 3, "factory:../../outside.veshpreset");
    setRecall(c, 4, "Mine/Lead.veshpreset");

    struct Case {
        int slot;
        nlohmann::json expected;  // the record without "seq", "trigger" and "title"
    };
    // Slot 0 was given no reference above. For a missing preset the error repeats the reference as
    // stored, including the "factory:" prefix.
    const Case cases[] = {
        {0, {{"error", "no preset assigned"}}},
        {1, {{"error", "preset not found: missing.veshpreset"}}},
        {2, {{"ok", true}, {"preset", "Glass"}}},
        {3, {{"error", "preset not found: factory:../../outside.veshpreset"}}},
        {4, {{"ok", true}, {"preset", "Lead"}}},
    };
    for (const auto& k : cases) {
        c.midi().fireMidiAction(k.slot);
        // A copy, so erasing the fields checked separately does not alter the controller's own
        // record.
        nlohmann::json record = c.midi().midiLastFired;
        EXPECT_EQ(record["trigger"], k.slot);
        EXPECT_EQ(record["title"], "Preset Recall " + std::to_string(k.slot + 1));
        record.erase("seq");
        record.erase("trigger");
        record.erase("title");
        EXPECT_EQ(record, k.expected) << k.slot;
    }
    // Two of the five triggers may reach the loader; the three that report an error must stop
    // before it. ASSERT guards the two indexed reads that follow.
    ASSERT_EQ(c.loaded.size(), 2u);
    EXPECT_TRUE(std::filesystem::equivalent(c.loaded[0], factory / "Clean" / "Glass.veshpreset"));
    EXPECT_TRUE(std::filesystem::equivalent(c.loaded[1], dir / "presets" / "Mine" / "Lead.veshpreset"));

    // A loader's refusal is the record's answer.
    c.loadAnswer = {{"error", "broken"}};
    c.midi().fireMidiAction(4);
    EXPECT_EQ(c.midi().midiLastFired["ok"], false);
    EXPECT_EQ(c.midi().midiLastFired["error"], "broken");
}

TEST_F(MidiActions, NextAndPreviousStepThePresets) {
    auto instance = open();
    auto& c = *instance->controller;
    c.presets().presetName = "Now";
    // Trigger 16 steps forward and 17 back. The record holds the latest trigger, so the checks
    // below see the second one, with sequence number 2.
    c.midi().fireMidiAction(16);
    c.midi().fireMidiAction(17);
    EXPECT_EQ(c.presetCalls, (std::vector<std::string>{"step [1]", "step [-1]"}));
    EXPECT_EQ(c.midi().midiLastFired["title"], "Previous Preset");
    EXPECT_EQ(c.midi().midiLastFired["ok"], true);
    EXPECT_EQ(c.midi().midiLastFired["preset"], "Now");
    // Sequence numbers count every record.
    EXPECT_EQ(c.midi().midiLastFired["seq"], 2);
    // An action that no mapping holds records only that it fired.
    c.midi().fireMidiAction(49);
    EXPECT_EQ(c.midi().midiLastFired, (nlohmann::json{{"seq", 3}, {"title", "MIDI Action 32"}, {"trigger", 49}}));
}

TEST_F(MidiActions, ATogglePassesItsHalfwayPoint) {
    auto instance = open();
    auto& c = *instance->controller;
    struct Case {
        double before;
        double after;
    };
    // Exactly 0.5 counts as on and goes to 0, while 0.49 counts as off and goes to 1. The result
    // is an end value, not the mirrored one: 0.49 does not become 0.51.
    for (const Case& k : {Case{0.5, 0.0}, Case{0.49, 1.0}, Case{1.0, 0.0}}) {
        c.setParamNormalized(201, k.before);
        instance->handler->clear();
        c.midi().applyMidiAction(mt::toggle(201));
        EXPECT_EQ(c.getParamNormalized(201), k.after) << k.before;
        const auto& calls = instance->handler->calls();
        // One gesture of begin, perform and end, with the new value in the middle call. ASSERT
        // stops the test before index 1 could be read from a shorter list.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[1].kind, Host::HandlerCall::kPerformEdit);
        EXPECT_EQ(calls[1].value, k.after);
    }
    // A parameter this version lacks: nothing happens.
    instance->handler->clear();
    c.midi().applyMidiAction(mt::toggle(777));
    EXPECT_TRUE(instance->handler->calls().empty());
}

TEST_F(MidiActions, AnAmpActionSelectsItsLastChannelOrItsFirst) {
    auto instance = open();
    auto& c = *instance->controller;
    // Amp A remembers channel 1, which is its own. Amp B remembers channel 0, which belongs to amp
    // A, so selecting B has to ignore it and take B's first channel, 2.
    OlvarenVesh::setLastSlotOfGroup(c.amp().ampMemory, 0, 1);
    OlvarenVesh::setLastSlotOfGroup(c.amp().ampMemory, 1, 0);  // a channel of amp A
    // The amp starts bypassed, so the first selection must also switch 327 off, and that is
    // reported to the host as a gesture of three calls.
    c.setParamNormalized(327, 1.0);
    instance->handler->clear();

    c.midi().applyMidiAction(mt::amp("amp-b"));
    EXPECT_EQ(c.selected, (std::vector<int>{2}));
    EXPECT_EQ(c.getParamNormalized(327), 0.0);
    const auto& calls = instance->handler->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].id, 327u);

    instance->handler->clear();
    c.midi().applyMidiAction(mt::amp("amp-a"));
    c.midi().applyMidiAction(mt::amp("amp-z"));
    c.midi().applyMidiAction(mt::target(OlvarenVesh::MidiTargetKind::channel, 0xFFFFFFFFu, 0, "none"));
    // One new entry from three actions: amp A returns to its remembered channel 1, while the
    // unknown amp and the channel target without a match select nothing.
    EXPECT_EQ(c.selected, (std::vector<int>{2, 1}));
    EXPECT_TRUE(instance->handler->calls().empty());  // the bypass was already off
    EXPECT_EQ(OlvarenVesh::ampGroupIndex(c.ampModel, "amp-b"), 1);
    // Amp ids are compared with case, so a different spelling finds no group and gives -1.
    EXPECT_EQ(OlvarenVesh::ampGroupIndex(c.ampModel, "AMP-B"), -1);
}

TEST_F(MidiActions, ARenamedUserPresetKeepsItsRecallSlots) {
    auto instance = open();
    auto& c = *instance->controller;
    const auto root = dir / "presets";
    setRecall(c, 0, "Mine/Old.veshpreset");
    // The same relative path with the "factory:" prefix names a different preset, so renaming the
    // user's file must leave this slot as it is.
    setRecall(c, 1, "factory:Mine/Old.veshpreset");
    setRecall(c, 2, "Mine/Old.veshpreset");
    setRecall(c, 3, "Other.veshpreset");
    // Full paths go in, while slots hold paths relative to the presets folder, so both have to be
    // brought to that form before comparing. Slots 0 and 2 both held the old path, and both must
    // follow.
    c.midi().midiPresetRenamed(root / "Mine" / "Old.veshpreset", root / "Mine" / "New.veshpreset");
    const auto recall = store().snapshot().recall;
    EXPECT_EQ(recall[0], "Mine/New.veshpreset");
    EXPECT_EQ(recall[1], "factory:Mine/Old.veshpreset");
    EXPECT_EQ(recall[2], "Mine/New.veshpreset");
    EXPECT_EQ(recall[3], "Other.veshpreset");
    EXPECT_EQ(recall[4], "");
}

}  // namespace
