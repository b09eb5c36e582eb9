// MIDI learn on the controller: the host's assignment questions, learns by
// the host and by the processor's probes, and the press reports.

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

using MidiLearn = MidiControllerTest;

// Covers the three answers a host can get while a learn is pending: a learn proxy, the mapped
// parameter for a controller that cannot be learned, or nothing.
TEST_F(MidiLearn, AssignmentsWhileLearningAndAfter) {
    auto instance = open();
    auto& c = *instance->controller;
    std::string error;
    // CC 120 lies outside the learnable range 0..119. The toggle is the first action in the map
    // and so gets proxy 2020.
    ASSERT_TRUE(c.midi().commitMidiEdit(
        [](Map& m, std::string* e) {
            return m.assign(mt::cc(120), mt::knob(900), e) && m.assign(mt::cc(7, 3), mt::toggle(327), e);
        },
        &error));
    c.midi().midiLearnTarget = mt::toggle(201);
    c.midi().midiLearning = true;

    struct Case {
        int32 bus;
        int16 channel;
        int16 number;
        tresult result;
        ParamID id;
    };
    // Learn proxies are 2200 plus the controller number, so CC 7 gives 2207, aftertouch (128) 2328
    // and pitch bend (129) 2329, on each valid channel. CC 120 has no learn proxy and keeps its
    // mapping to 900, while 121 has neither. Other buses and channels outside 0..15 are refused.
    const Case learning[] = {
        {1, 0, 7, kResultFalse, 0},     {0, 16, 7, kResultFalse, 0},     {0, -1, 7, kResultFalse, 0},
        {0, 0, 7, kResultTrue, 2207},   {0, 0, 128, kResultTrue, 2328},  {0, 0, 129, kResultTrue, 2329},
        {0, 15, 0, kResultTrue, 2200},  {0, 0, 120, kResultTrue, 900},   {0, 0, 121, kResultFalse, 0},
    };
    for (const auto& k : learning) {
        ParamID id = 0;
        EXPECT_EQ(c.getMidiControllerAssignment(k.bus, k.channel, k.number, id), k.result) << k.number;
        if (k.result == kResultTrue) EXPECT_EQ(id, k.id) << k.number;
    }

    instance->handler->clear();
    // The input comes on channel 5, but the mapping is stored without a channel and so applies to
    // all of them.
    ASSERT_EQ(c.onLiveMIDIControllerInput(0, 5, 7), kResultTrue);
    EXPECT_FALSE(c.midi().midiLearning);
    EXPECT_EQ(instance->handler->restarts(kMidiCCAssignmentChanged), 2);  // the commit's and the learn's
    // Learned on every channel; the exact channel 3 mapping wins there.
    const Case after[] = {{0, 0, 7, kResultTrue, 2021}, {0, 9, 7, kResultTrue, 2021}, {0, 2, 7, kResultTrue, 2020},
                          {0, 0, 128, kResultFalse, 0}};
    for (const auto& k : after) {
        ParamID id = 0;
        EXPECT_EQ(c.getMidiControllerAssignment(k.bus, k.channel, k.number, id), k.result) << int(k.channel);
        if (k.result == kResultTrue) EXPECT_EQ(id, k.id) << int(k.channel);
    }
    const auto& last = c.midi().midiLastLearn;
    EXPECT_EQ(last["how"], "host");
    EXPECT_EQ(last["ok"], true);
    EXPECT_EQ(last["error"], "");
    EXPECT_EQ(last["seq"], 1);
    EXPECT_EQ(last["title"], "Gate (toggle)");
    EXPECT_EQ(last["mapping"], (nlohmann::json{{"cc", 7}, {"param", 201}, {"target", "toggle"}}));
}

// With no learn pending, the input is declined but midiHostLearn records that this host reports
// live controllers. During a learn, a wrong bus or a controller outside the learnable range is
// declined too, and the learn goes on waiting.
TEST_F(MidiLearn, HostInputWithoutALearnOnlyMarksTheHost) {
    auto instance = open();
    auto& c = *instance->controller;
    EXPECT_EQ(c.onLiveMIDIControllerInput(0, 0, 7), kResultFalse);
    EXPECT_TRUE(c.midi().midiHostLearn);
    c.midi().midiLearning = true;
    EXPECT_EQ(c.onLiveMIDIControllerInput(1, 0, 7), kResultFalse);
    EXPECT_EQ(c.onLiveMIDIControllerInput(0, 0, 120), kResultFalse);
    EXPECT_TRUE(c.midi().midiLearning);
}

// Parameter 2199 carries a code scaled by 512, where 0 means no code. Two neighbouring values
// stand for one controller, here 15/512 and 16/512 for CC 7, so moving the same controller in a
// second learn still shows as a change.
TEST_F(MidiLearn, ProbesCompleteLearnsEvenForTheSameController) {
    auto instance = open();
    auto& c = *instance->controller;
    for (const double value : {15.0 / 512.0, 16.0 / 512.0}) {
        c.midi().midiLearnTarget = mt::knob(900);
        c.midi().midiLearning = true;
        ASSERT_EQ(c.setParamNormalized(2199, value), kResultOk);
        EXPECT_FALSE(c.midi().midiLearning) << value;
        EXPECT_EQ(c.midi().midiLastLearn["how"], "probe");
        EXPECT_EQ(c.midi().midiLastLearn["source"], "CC 7");
    }
    // The stored code is one less than the numerator: 16/512 leaves 15.
    EXPECT_EQ(c.midi().midiLearnSeenCode, 15);
    // The same code again, and no code at all, learn nothing.
    c.midi().midiLearning = true;
    // A repeated value must not count as a fresh move, or a leftover report would end the next
    // learn at once.
    c.setParamNormalized(2199, 16.0 / 512.0);
    c.setParamNormalized(2199, 0.0);
    EXPECT_TRUE(c.midi().midiLearning);
    // A learn proxy written by a host completes it too.
    c.setParamNormalized(2328, 1.0);
    EXPECT_FALSE(c.midi().midiLearning);
    EXPECT_EQ(c.midi().midiLastLearn["source"], "Aftertouch");
}

// The map already holds 32 toggles, and there are 32 action slots, so the learn cannot be stored.
// The input still counts as handled, and the failure shows in midiLastLearn.
TEST_F(MidiLearn, AFailedCommitStillEndsTheLearn) {
    auto instance = open();
    auto& c = *instance->controller;
    std::string error;
    ASSERT_TRUE(c.midi().commitMidiEdit(
        [](Map& m, std::string*) {
            m = mt::withToggles(32);
            return true;
        },
        &error));
    instance->handler->clear();
    c.midi().midiLearnTarget = mt::toggle(201);
    c.midi().midiLearning = true;
    ASSERT_EQ(c.onLiveMIDIControllerInput(0, 0, 100), kResultTrue);
    EXPECT_FALSE(c.midi().midiLearning);
    EXPECT_EQ(c.midi().midiLastLearn["ok"], false);
    EXPECT_FALSE(c.midi().midiLastLearn["error"].get<std::string>().empty());
    // One restart for the end of the learn; the failed commit adds none.
    EXPECT_EQ(instance->handler->restarts(kMidiCCAssignmentChanged), 1);
}

// A report carries a press count modulo 64, and it is a change of count that fires, not a rise.
// Gate flips at 2, 3, 64 (which is 0) and 1, while the second 3 and the clamped 65/64 repeat the
// last count and leave it alone.
TEST_F(MidiLearn, FiredReportsFireOncePerNewCount) {
    auto instance = open();
    auto& c = *instance->controller;
    std::string error;
    ASSERT_TRUE(
        c.midi().commitMidiEdit([](Map& m, std::string* e) { return m.assign(mt::cc(1), mt::toggle(201), e); }, &error));
    struct Case {
        double value;
        double gate;  // Gate after the report
    };
    // 1.0 is count 64, that is 0 again; above 1 clamps to the same.
    const Case cases[] = {{2.0 / 64, 1.0}, {3.0 / 64, 0.0}, {3.0 / 64, 0.0}, {1.0, 1.0}, {65.0 / 64, 1.0},
                          {1.0 / 64, 0.0}};
    for (const auto& k : cases) {
        c.setParamNormalized(2120, k.value);
        EXPECT_EQ(c.getParamNormalized(201), k.gate) << k.value;
    }
    // Triggers count from 0 with the 16 recalls, Next and Previous first, so action 1 is trigger
    // 18 although its report is parameter 2120.
    EXPECT_EQ(c.midi().midiLastFired["trigger"], 18);
    EXPECT_EQ(c.midi().midiLastFired["title"], "MIDI Action 1");
    EXPECT_EQ(c.midi().midiLastFired["ok"], true);
    EXPECT_EQ(c.midi().midiLastFired["action"], (nlohmann::json{{"param", 201}, {"target", "toggle"}}));
}

// The report tells what a curve has made of the controller's value. It must move the shown knob
// without any call to the handler, or the host would take it for an edit by the user.
TEST_F(MidiLearn, CurveValueReportsShowOnTheKnobWithoutAHostEdit) {
    auto instance = open();
    auto& c = *instance->controller;
    std::string error;
    ASSERT_TRUE(c.midi().commitMidiEdit(
        [](Map& m, std::string* e) {
            return m.assign(mt::cc(11), mt::knob(900), e) && m.setResponse(mt::knob(900), mt::curved(), e);
        },
        &error));
    instance->handler->clear();
    c.setParamNormalized(2160, 0.25);
    c.setParamNormalized(2161, 0.75);  // a slot that drives nothing
    EXPECT_DOUBLE_EQ(c.getParamNormalized(900), 0.25);
    EXPECT_TRUE(instance->handler->calls().empty());
}

// The count of 1 covers both calls: the first cancel finds no learn, returns false and sends
// nothing.
TEST_F(MidiLearn, CancelTellsTheHostOnlyWhenALearnWasPending) {
    auto instance = open();
    auto& c = *instance->controller;
    EXPECT_FALSE(c.cancelMidiLearn());
    c.midi().midiLearning = true;
    EXPECT_TRUE(c.cancelMidiLearn());
    EXPECT_EQ(instance->handler->restarts(kMidiCCAssignmentChanged), 1);
}

}  // namespace

namespace {

// Fails at the point where a map change is sent on as a curve table, but only while armed, so
// initialize and terminate run undisturbed.
class ThrowingCurves : public vesh::test::MidiTestController {
public:
    void sendMidiCurves() override {
        if (armed) throw std::runtime_error("no message");
    }
    bool armed = false;
};

// Exceptions must not cross a VST3 interface into the host. The one thrown while the learn's
// result is sent on has to be caught on the way and come back as kInternalError.
TEST_F(MidiLearn, AFaultInsideALearnStaysBehindTheInterface) {
    // Built without MidiInstance, which always makes a plain MidiTestController, so the test has
    // to terminate it itself.
    IPtr<ThrowingCurves> c = owned(new ThrowingCurves());
    ASSERT_EQ(c->initialize(host->unknownCast()), kResultOk);
    c->midi().midiLearnTarget = mt::knob(900);
    c->midi().midiLearning = true;
    c->armed = true;
    EXPECT_EQ(c->onLiveMIDIControllerInput(0, 0, 7), kInternalError);
    c->armed = false;
    c->terminate();
}

}  // namespace
