// The MIDI proxy and report parameters: registration, and the titles of
// the action and curve proxies following the shared map.

#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/controller/midi_controller_support.h"
#include "tests/plugin/midi/midi_test_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace mt = vesh::test::midi;
using vesh::test::MidiControllerTest;
using OlvarenVesh::midi::Map;

namespace {

using MidiParameters = MidiControllerTest;

TEST_F(MidiParameters, RegistersEveryProxyAndReportWithItsTitleAndFlags) {
    auto instance = open();
    auto& c = *instance->controller;
    // The 287 are 18 recall and step proxies, 32 actions and 32 curves, a report for each of these
    // 82, the learn-seen report, 120 learn proxies for CC 0..119, and aftertouch and pitch bend.
    int inRange = 0;
    for (int32 i = 0; i < c.getParameterCount(); ++i) {
        ParameterInfo info{};
        ASSERT_EQ(c.getParameterInfo(i, info), kResultOk);
        if (info.id >= 2000 && info.id <= 2329) ++inRange;
    }
    EXPECT_EQ(inRange, 287);
    // The ranges have gaps that must stay unregistered: 2320 would be the learn proxy of CC 120,
    // and 2018 lies between Previous Preset (2017) and the first action (2020).
    EXPECT_EQ(c.getParameterObject(2320), nullptr);
    EXPECT_EQ(c.getParameterObject(2018), nullptr);

    struct Case {
        ParamID id;
        const char* title;
        int32 steps;
        int32 flags;
    };
    // Samples from each range, which fix its base: action n is 2020 + n - 1 and its report 2120 +
    // n - 1, so action 26 reports on 2145. Triggers have one step and can be automated, curves are
    // continuous, reports are read-only, and learn proxies have no flags, which keeps them out of
    // automation.
    const Case cases[] = {
        {2000, "Preset Recall 1", 1, ParameterInfo::kCanAutomate},
        {2017, "Previous Preset", 1, ParameterInfo::kCanAutomate},
        {2051, "MIDI Action 32", 1, ParameterInfo::kCanAutomate},
        {2100, "Preset Recall 1 Fired", 0, ParameterInfo::kIsReadOnly},
        {2116, "Next Preset Fired", 0, ParameterInfo::kIsReadOnly},
        {2145, "MIDI Action 26 Fired", 0, ParameterInfo::kIsReadOnly},
        {2190, "MIDI Curve 31 Value", 0, ParameterInfo::kIsReadOnly},
        {2060, "MIDI Curve 1", 0, ParameterInfo::kCanAutomate},
        {2199, "MIDI Learn Seen", 0, ParameterInfo::kIsReadOnly},
        {2319, "MIDI Learn CC 119", 0, 0},
        {2328, "MIDI Learn Aftertouch", 0, 0},
        {2329, "MIDI Learn Pitch Bend", 0, 0},
    };
    for (const auto& k : cases) {
        ParameterInfo info{};
        ASSERT_EQ(c.getParameterInfoByTag(k.id, info), kResultOk) << k.id;
        EXPECT_EQ(c.midi().paramTitle(k.id), k.title) << k.id;
        EXPECT_EQ(info.stepCount, k.steps) << k.id;
        EXPECT_EQ(info.flags, k.flags) << k.id;
    }
    // An id without a parameter gives an empty title.
    EXPECT_EQ(c.midi().paramTitle(2320), "");
    // The host lists the proxies in this order, the curves last; only the
    // hidden latency report (103) comes after them.
    ParameterInfo last{};
    ASSERT_EQ(c.getParameterInfo(c.getParameterCount() - 1, last), kResultOk);
    EXPECT_EQ(last.id, 103u);
    ASSERT_EQ(c.getParameterInfo(c.getParameterCount() - 2, last), kResultOk);
    // 2191 is the value report of curve 32, the last of its range.
    EXPECT_EQ(last.id, 2191u);
    // -1 marks a curve slot that drives no parameter.
    for (int s = 0; s < 32; ++s) EXPECT_EQ(c.midi().midiCurveTargets[static_cast<std::size_t>(s)], -1);
}

// Action slots are filled in the order of assignment, so the titles below also show which slot
// each target got.
TEST_F(MidiParameters, ActionAndCurveProxiesTakeTheTitlesOfTheirMappings) {
    auto instance = open();
    auto& c = *instance->controller;
    auto& handler = *instance->handler;
    std::string error;

    // Action 3: two others first.
    ASSERT_TRUE(c.midi().commitMidiEdit(
        [](Map& m, std::string* e) {
            return m.assign(mt::cc(1), mt::target(OlvarenVesh::MidiTargetKind::channel, 0xFFFFFFFFu, 0, "x"), e) &&
                   m.assign(mt::cc(2), mt::amp("amp-b"), e) && m.assign(mt::cc(3), mt::toggle(201), e);
        },
        &error));
    // A target that is not installed still takes its slot and says so in the title.
    EXPECT_EQ(c.midi().paramTitle(2020), "MIDI Select: x (not installed)");
    EXPECT_EQ(c.midi().paramTitle(2021), "MIDI Select: Amp B (amp)");
    EXPECT_EQ(c.midi().paramTitle(2022), "MIDI Toggle: Gate");
    // Three titles changed in one commit, and the host is told once.
    EXPECT_EQ(handler.restarts(kParamTitlesChanged), 1);

    handler.clear();
    // The freed slot goes back to its numbered title.
    ASSERT_TRUE(c.midi().commitMidiEdit([](Map& m, std::string*) { return m.remove(mt::toggle(201)); }, &error));
    EXPECT_EQ(c.midi().paramTitle(2022), "MIDI Action 3");
    EXPECT_EQ(handler.restarts(kParamTitlesChanged), 1);

    // Curve slot 1 on a knob this version lacks, slot 2 on Output Level.
    handler.clear();
    ASSERT_TRUE(c.midi().commitMidiEdit(
        [](Map& m, std::string* e) {
            return m.assign(mt::cc(10), mt::knob(950), e) && m.setResponse(mt::knob(950), mt::curved(), e) &&
                   m.assign(mt::cc(11), mt::knob(900), e) && m.setResponse(mt::knob(900), mt::curved(), e);
        },
        &error));
    // Knob 950 holds slot 1 but has no title to show, so the proxy keeps its numbered one and
    // Output Level comes second, at 2061. The value report at 2161 keeps its numbered title
    // whatever is mapped.
    EXPECT_EQ(c.midi().paramTitle(2060), "MIDI Curve 1");
    EXPECT_EQ(c.midi().paramTitle(2061), "MIDI Curve: Output Level");
    EXPECT_EQ(c.midi().paramTitle(2161), "MIDI Curve 2 Value");
    EXPECT_EQ(handler.restarts(kParamTitlesChanged), 1);

    // A map change that renames nothing announces no titles.
    handler.clear();
    // Only the source of knob 900 changes, from CC 11 to CC 20. Its curve slot and title stay, but
    // the host still has to ask for its assignments again.
    ASSERT_TRUE(c.midi().commitMidiEdit([](Map& m, std::string* e) { return m.assign(mt::cc(20), mt::knob(900), e); },
                                 &error));
    EXPECT_EQ(handler.restarts(kParamTitlesChanged), 0);
    EXPECT_EQ(handler.restarts(kMidiCCAssignmentChanged), 1);
}

// A VST3 title is a String128: 127 units and a terminator. The prefix has 13 units, so the full
// title needs 133 and cannot be stored in the parameter.
TEST_F(MidiParameters, ATitleTooLongForTheHostKeepsTheOldOne) {
    auto instance = open();
    auto& c = *instance->controller;
    // Added after initialize, with one step so that it can be toggled. Its own title of 120 units
    // still fits.
    c.add(700, std::string(120, 'k'), 1);
    std::string error;
    ASSERT_TRUE(
        c.midi().commitMidiEdit([](Map& m, std::string* e) { return m.assign(mt::cc(1), mt::toggle(700), e); }, &error));
    // "MIDI Toggle: " + 120 units is over 127.
    EXPECT_EQ(c.midi().paramTitle(2020), "MIDI Action 1");
    // The wanted title is kept in full here, so this list and the parameter may differ.
    EXPECT_EQ(c.midi().midiActionTitles[0], "MIDI Toggle: " + std::string(120, 'k'));
}

}  // namespace
