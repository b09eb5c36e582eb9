// Committed MIDI map edits reach every live instance: titles, curve tables
// and the host's assignment restart; torn-down instances are never reached.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/plugin/controller/midi_controller_support.h"
#include "tests/plugin/midi/midi_test_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace mt = vesh::test::midi;
using vesh::test::MidiControllerTest;
using OlvarenVesh::midi::Map;

namespace {

using MidiSync = MidiControllerTest;

// Searches from the newest message back. An empty string means no table was sent, which differs
// from "[]", a table sent with no entries.
std::string lastCurves(const vesh::test::RecordingPeer& peer) {
    for (auto it = peer.received.rbegin(); it != peer.received.rend(); ++it)
        if (it->id == "VeshMidiCurves") return it->json;
    return {};
}

// Gives knob 900 a shaped response on CC 11. As the first curve in the map it gets slot 1, whose
// proxy is 2060.
bool assignShapedOutput(OlvarenVesh::OlvarenVeshController& c) {
    std::string error;
    return c.midi().commitMidiEdit(
        [](Map& m, std::string* e) {
            return m.assign(mt::cc(11), mt::knob(900), e) && m.setResponse(mt::knob(900), mt::curved(), e);
        },
        &error);
}

TEST_F(MidiSync, ALearnInOneInstanceUpdatesBoth) {
    auto a = open();
    auto b = open();
    a->controller->midi().midiLearnTarget = mt::knob(900);
    a->controller->midi().midiLearning = true;
    // b commits while a is still waiting, and a's pending learn has to survive the update this
    // brings.
    ASSERT_TRUE(assignShapedOutput(*b->controller));
    // The logs are emptied so that the checks below see only what the learn sends.
    a->handler->clear();
    b->handler->clear();
    a->peer->received.clear();
    b->peer->received.clear();

    // The learn replaces the knob's source and keeps its response.
    ASSERT_EQ(a->controller->onLiveMIDIControllerInput(0, 3, 7), kResultTrue);
    for (auto* instance : {a.get(), b.get()}) {
        auto& c = *instance->controller;
        EXPECT_EQ(c.midi().paramTitle(2060), "MIDI Curve: Output Level");
        EXPECT_EQ(lastCurves(*instance->peer),
                  R"([{"curve":1,"max":0.8,"min":0.2,"param":900,"proxy":1,"shape":0.7}])");
        // Entry 0 belongs to slot 1, the one that parameter 2060 feeds.
        EXPECT_EQ(c.midi().midiCurveTargets[0], 900);
        // At least 1 and not an exact count, because a also announces the end of its own learn and
        // b does not.
        EXPECT_GE(instance->handler->restarts(kMidiCCAssignmentChanged), 1);
        ParamID id = 0;
        ASSERT_EQ(c.getMidiControllerAssignment(0, 9, 7, id), kResultTrue);
        // The host is given the curve proxy and not 900, so that the value passes through the
        // response first. Channel 9 works although the input came on channel 3, as learned
        // mappings apply to every channel.
        EXPECT_EQ(id, 2060u);
    }
}

// The edit clears a map that is already empty. That counts as success, but the generation stays,
// and neither instance hears of it.
TEST_F(MidiSync, AnUnchangedMapMovesNothing) {
    auto a = open();
    auto b = open();
    const auto generation = store().generation();
    std::string error;
    EXPECT_TRUE(a->controller->midi().commitMidiEdit(
        [](Map& m, std::string*) {
            m.mappings.clear();
            return true;
        },
        &error));
    EXPECT_EQ(store().generation(), generation);
    for (auto* instance : {a.get(), b.get()}) {
        EXPECT_TRUE(instance->handler->calls().empty());
        EXPECT_TRUE(instance->peer->received.empty());
    }
}

// A toggle takes no response, so the edit itself fails. The commit then returns false with the
// reason in error and tells the host nothing.
TEST_F(MidiSync, ARefusedEditAnnouncesNothing) {
    auto a = open();
    std::string error;
    EXPECT_FALSE(a->controller->midi().commitMidiEdit(
        [](Map& m, std::string* e) { return m.setResponse(mt::toggle(201), mt::curved(), e); }, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(a->handler->calls().empty());
}

// stop() terminates b but keeps the object, so its fields can still be read. The title is taken
// from midiCurveTitles because the SDK's terminate empties the parameter list that a lookup by id
// needs.
TEST_F(MidiSync, ATerminatedControllerIsNotReached) {
    auto a = open();
    auto b = open();
    b->stop();
    ASSERT_TRUE(assignShapedOutput(*a->controller));
    EXPECT_EQ(a->controller->midi().paramTitle(2060), "MIDI Curve: Output Level");
    EXPECT_EQ(b->controller->midi().midiCurveTitles[0], "MIDI Curve 1");
    EXPECT_TRUE(b->handler->calls().empty());
    EXPECT_TRUE(b->peer->received.empty());
}

TEST_F(MidiSync, AnInstanceTornDownInsideAnotherOnesRestartIsSkipped) {
    auto a = open();
    auto b = open();
    // The host reacts to a's restart request by closing b: terminate and
    // release, so b's address must not be used again.
    a->handler->onRestart = [&] {
        b->controller->terminate();
        // Set before reset(), whose destructor would otherwise terminate b a second time.
        b->terminated = true;
        b.reset();
    };
    ASSERT_TRUE(assignShapedOutput(*a->controller));
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->controller->midi().paramTitle(2060), "MIDI Curve: Output Level");

    // The same with a host that skips terminate: the destructor leaves the list.
    auto c = open();
    // Released from its owner so that the action can drop the controller alone, while the struct
    // with its handler and peer lives on until the delete below.
    auto* raw = c.release();
    a->handler->onRestart = [&] {
        // Without this the later delete would call terminate through a null controller.
        raw->terminated = true;
        raw->controller = nullptr;
    };
    std::string error;
    // Removing the mapping is a real change; an edit that changed nothing would send no restart,
    // and the action would never run.
    ASSERT_TRUE(a->controller->midi().commitMidiEdit([](Map& m, std::string*) { return m.remove(mt::knob(900)); }, &error));
    delete raw;
}

// 950 is not registered and 901 is read-only, so neither can be driven. Both mappings stay in the
// store, but their slots get target -1 and the table is sent empty.
TEST_F(MidiSync, AShapedKnobThisVersionLacksStaysOutOfTheCurveTable) {
    auto a = open();
    std::string error;
    ASSERT_TRUE(a->controller->midi().commitMidiEdit(
        [](Map& m, std::string* e) {
            return m.assign(mt::cc(10), mt::knob(950), e) && m.setResponse(mt::knob(950), mt::curved(), e) &&
                   m.assign(mt::cc(11), mt::knob(901), e) && m.setResponse(mt::knob(901), mt::curved(), e);
        },
        &error));
    EXPECT_EQ(lastCurves(*a->peer), "[]");
    EXPECT_EQ(a->controller->midi().midiCurveTargets[0], -1);
    EXPECT_EQ(a->controller->midi().midiCurveTargets[1], -1);
    EXPECT_EQ(store().snapshot().mappings.size(), 2u);
}

// The commit has already brought this instance up to the store's state, so one more sync must not
// repeat the titles, the table or the restart.
TEST_F(MidiSync, AnInstanceAlreadyUpToDateIsSkipped) {
    auto a = open();
    ASSERT_TRUE(assignShapedOutput(*a->controller));
    a->handler->clear();
    a->peer->received.clear();
    a->controller->midi().syncMidiParameters(true);
    EXPECT_TRUE(a->handler->calls().empty());
    EXPECT_TRUE(a->peer->received.empty());
}

}  // namespace
