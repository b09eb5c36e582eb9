/*
 * Sends controller messages to the processor's notify and checks what each one changes: stored
 * records, calls on the fake stages, or state that the audio side takes over later. Message builds
 * a message with a chosen subset of attributes, and Rig owns a world with a processor that is
 * normally initialized already. A test sends a message, compares the answer, then reads the
 * records or counts log entries. Some effects need a further call before they show, such as
 * pulling the curves, flushing the amp knobs or processing a block.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/processor/processor_messages.h"
#include "sdk/vst3/host/host_message.h"
#include "tests/plugin/processor/processor_test_support.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using vesh::test::FakeWorld;
using vesh::test::ProcessorHandle;

// A message with an id and any of an int "slot" and binary "path"/"json".
struct Message {
    // The new object starts with one reference, which owned() adopts. The setters return the
    // message itself, so a temporary can be filled and sent within one statement.
    IPtr<Host::HostMessage> m = owned(new Host::HostMessage());
    explicit Message(const char* id) { m->setMessageID(id); }
    Message& slot(int64 s) {
        m->getAttributes()->setInt("slot", s);
        return *this;
    }
    Message& bytes(const char* key, const std::string& b) {
        // The size is passed without a terminator. An empty string still adds an attribute of size
        // zero, which the tests treat as different from leaving the attribute out.
        m->getAttributes()->setBinary(key, b.data(), static_cast<uint32>(b.size()));
        return *this;
    }
    IMessage* get() const { return m.get(); }
};

// Counts whole entries, so "cab.userIr 1 " with its trailing blank counts only loads of an empty
// path.
int logCount(const FakeWorld& w, const std::string& entry) {
    return static_cast<int>(std::count(w.log.begin(), w.log.end(), entry));
}

struct Rig {
    // Must stand before the handle, which is built from it; destruction runs the other way round,
    // so the world outlives the processor.
    FakeWorld world;
    ProcessorHandle p{world};
    explicit Rig(int channels = 1, bool init = true) {
        world.installChannels(channels);
        // EXPECT is used because the ASSERT macros return from the function and cannot be used in
        // a constructor.
        if (init) EXPECT_EQ(p.initialize(), kResultOk);
        // Drops the calls made by initialize, so the counts in the tests cover only what the
        // messages cause.
        world.log.clear();
    }
    OlvarenVesh::OlvarenVeshProcessor* operator->() const { return p.processor.get(); }
    tresult send(const Message& m) { return p->notify(m.get()); }
};

TEST(ProcessorNotify, ChainOrderKeepsFirstIntegersInRange) {
    struct Case {
        std::string json;
        tresult result;
        std::vector<int> order;
    };
    // In the first row the second 3 is a repeat, and 9 and -1 are out of range, which leaves 3, 1,
    // 0. 2.0 is not an integer and is skipped. An object is accepted as an empty order, but empty
    // text is refused. The last two rows measure the limit: 3 + 4091 + 2 = 4096 bytes pass, and
    // one more is refused.
    const std::vector<Case> cases = {
        {"[3, 1, 3, 9, -1, 0]", kResultOk, {3, 1, 0}},
        {"[2.0, 1]", kResultOk, {1}},
        {"{\"a\": 1}", kResultOk, {}},
        {"", kResultFalse, {5}},
        {"[1," + std::string(4091, ' ') + "2]", kResultOk, {1, 2}},
        {"[1," + std::string(4092, ' ') + "2]", kResultFalse, {5}},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Starts from a recognisable order, so a refused message, which keeps 5, differs from an
        // accepted one that empties the list.
        rig->setChainOrder({5});
        EXPECT_EQ(rig.send(Message(OlvarenVesh::kChainOrderMessage).bytes("json", c.json)), c.result) << c.json.size();
        EXPECT_EQ(rig->chainSlotOrder(), c.order) << c.json.substr(0, 20);
    }
}

TEST(ProcessorNotify, MidiCurvesLimitsAndEmptyText) {
    Rig rig;
    ASSERT_EQ(rig.send(Message(OlvarenVesh::kMidiCurvesMessage).bytes("json", R"([{"proxy": 1, "param": 200}])")),
              kResultOk);
    // The audio side has its own table, and the pull brings over what was sent, so the test pulls
    // before each look at it.
    rig->pullMidiCurves();
    EXPECT_EQ(rig->audioCurveTable()[0].target, 200);
    // 64 KiB of text is the most a curve table may take.
    const std::string atLimit = R"([{"proxy": 1, "param": 201}])";
    // Blanks pad the text to exactly 65536 bytes, which must still be accepted. The refused case
    // below has one byte more.
    ASSERT_EQ(rig.send(Message(OlvarenVesh::kMidiCurvesMessage).bytes("json", atLimit + std::string(65536 - atLimit.size(), ' '))),
              kResultOk);
    rig->pullMidiCurves();
    EXPECT_EQ(rig->audioCurveTable()[0].target, 201);
    // Goes back to 200, so that the two refused messages after it can be seen to leave the table
    // alone.
    ASSERT_EQ(rig.send(Message(OlvarenVesh::kMidiCurvesMessage).bytes("json", R"([{"proxy": 1, "param": 200}])")),
              kResultOk);
    rig->pullMidiCurves();
    EXPECT_EQ(rig.send(Message(OlvarenVesh::kMidiCurvesMessage).bytes("json", std::string(65537, ' '))), kResultFalse);
    EXPECT_EQ(rig.send(Message(OlvarenVesh::kMidiCurvesMessage)), kResultFalse) << "no json attribute";
    rig->pullMidiCurves();
    EXPECT_EQ(rig->audioCurveTable()[0].target, 200);
    // Empty text is valid here and clears the table, leaving -1 as the target, while a message
    // without the attribute is refused.
    ASSERT_EQ(rig.send(Message(OlvarenVesh::kMidiCurvesMessage).bytes("json", "")), kResultOk);
    rig->pullMidiCurves();
    EXPECT_EQ(rig->audioCurveTable()[0].target, -1);
}

TEST(ProcessorNotify, ChainSlotLoadsTheReferenceOrAnEmptySlot) {
    Rig rig;
    ASSERT_EQ(rig.send(Message(OlvarenVesh::kChainSlotMessage)
                           .slot(2)
                           .bytes("json", R"({"path": "/c/a.nam", "sample_rate": 44100, "arbitrary_rate": true})")),
              kResultOk);
    // The log entry holds slot, path and rate, and ends in "any" when the reference allows an
    // arbitrary rate.
    EXPECT_EQ(logCount(rig.world, "chain.load 2 /c/a.nam 44100 any"), 1);
    EXPECT_EQ(rig->chainSlotRecord(2).path, "/c/a.nam");
    // JSON that is not an object counts as an empty reference: the slot is loaded with no path and
    // rate 0, and its record is cleared.
    ASSERT_EQ(rig.send(Message(OlvarenVesh::kChainSlotMessage).slot(2).bytes("json", "[1]")), kResultOk);
    EXPECT_EQ(logCount(rig.world, "chain.load 2  0"), 1);
    EXPECT_EQ(rig->chainSlotRecord(2).path, "");
    EXPECT_EQ(rig.send(Message(OlvarenVesh::kChainSlotMessage).bytes("json", "{}")), kResultFalse) << "no slot";
}

TEST(ProcessorNotify, UserIrPathRecordsAndCabinetCalls) {
    Rig rig;
    const auto ir = [](int64 slot, const std::string& path, const std::string& json) {
        Message m(OlvarenVesh::kUserIrPathMessage);
        m.slot(slot).bytes("path", path);
        // Empty text leaves the attribute out altogether, so the helper also covers messages
        // without details.
        if (!json.empty()) m.bytes("json", json);
        return m;
    };
    // Slot 3 is past the last user slot. The answer is still kResultOk, but the cabinet is not
    // called.
    EXPECT_EQ(rig.send(ir(3, "/x.wav", "")), kResultOk);
    EXPECT_EQ(logCount(rig.world, "cab.userIr 3 /x.wav"), 0);

    ASSERT_EQ(rig.send(ir(1, "/irs/a.wav", R"({"name": "first"})")), kResultOk);
    // The path is unchanged, so the cabinet does not load the file again, but the details are
    // still taken over and the name becomes "second".
    ASSERT_EQ(rig.send(ir(1, "/irs/a.wav", R"({"name": "second"})")), kResultOk);
    EXPECT_EQ(logCount(rig.world, "cab.userIr 1 /irs/a.wav"), 1) << "the same path loads once";
    EXPECT_EQ(rig->userIrRecord(1).name, "second");
    EXPECT_EQ(rig->userIrRecord(1).path, "/irs/a.wav");

    // Malformed messages change nothing.
    Message noPath(OlvarenVesh::kUserIrPathMessage);
    noPath.slot(1);
    EXPECT_EQ(rig.send(noPath), kResultFalse);
    Message noSlot(OlvarenVesh::kUserIrPathMessage);
    noSlot.bytes("path", "");
    EXPECT_EQ(rig.send(noSlot), kResultFalse);
    // Paths may take 4096 bytes and details 1 MiB; each of these two messages is one byte over its
    // limit. The second carries an empty path, which would clear the slot if it got through.
    EXPECT_EQ(rig.send(ir(1, std::string(4097, 'a'), "")), kResultFalse);
    EXPECT_EQ(rig.send(ir(1, "", std::string(1048577, ' '))), kResultFalse);
    EXPECT_EQ(rig->userIrPath(1), "/irs/a.wav");
    // The byte 0xff cannot occur in UTF-8. This failure answers kInternalError instead of
    // kResultFalse, and the old path has to survive it too.
    EXPECT_EQ(rig.send(ir(1, "/irs/\xff.wav", "")), kInternalError) << "a path that is not UTF-8";
    EXPECT_EQ(rig->userIrPath(1), "/irs/a.wav");

    // An empty path unloads the slot: the cabinet is called with it, and the record loses its name
    // and gets size -1.
    ASSERT_EQ(rig.send(ir(1, "", "")), kResultOk);
    EXPECT_EQ(logCount(rig.world, "cab.userIr 1 "), 1);
    EXPECT_EQ(rig->userIrRecord(1).size, -1);
    EXPECT_EQ(rig->userIrRecord(1).name, "");
}

TEST(ProcessorNotify, StageCallingBackDoesNotDeadlock) {
    Rig rig;
    std::string seen;
    // Runs inside the cabinet's load call and reads the record from there. A lock on the records
    // held across that call would hang here. Seeing the new path also shows that the record is
    // written before the cabinet is called.
    rig.world.cab->onUserIr = [&] { seen = rig->userIrPath(0); };
    Message m(OlvarenVesh::kUserIrPathMessage);
    m.slot(0).bytes("path", "/irs/b.wav").bytes("json", "{}");
    ASSERT_EQ(rig.send(m), kResultOk);
    EXPECT_EQ(seen, "/irs/b.wav");
}

TEST(ProcessorNotify, BeforeInitializeOnlyTheRecordsChange) {
    Rig rig(1, false);
    Message m(OlvarenVesh::kUserIrPathMessage);
    m.slot(2).bytes("path", "/irs/c.wav").bytes("json", "{}");
    ASSERT_EQ(rig.send(m), kResultOk);
    ASSERT_EQ(rig.send(Message(OlvarenVesh::kChainSlotMessage).slot(0).bytes("json", R"({"path": "/c/z.nam"})")),
              kResultOk);
    // No stage exists yet, so the messages can only be recorded. The initialize below then hands
    // both records to the new stages, once each.
    EXPECT_TRUE(rig.world.log.empty());
    ASSERT_EQ(rig.p.initialize(), kResultOk);
    EXPECT_EQ(logCount(rig.world, "cab.userIr 2 /irs/c.wav"), 1);
    EXPECT_EQ(logCount(rig.world, "chain.load 0 /c/z.nam 0"), 1);
}

TEST(ProcessorNotify, AmpMemoryWritesOtherChannelsAndDefersThePlayingOne) {
    Rig rig(3);
    const auto memory = [&](const std::string& json) {
        return rig.send(Message(OlvarenVesh::kAmpMemoryMessage).bytes("json", json));
    };
    const auto knobs = [](double v) {
        std::string s = "[";
        // Builds an array of twelve equal knob values, the form in which a channel's memory is
        // sent.
        for (int i = 0; i < 12; ++i) s += (i ? "," : "") + std::to_string(v);
        return s + "]";
    };
    const auto& id = [&](int c) { return rig.world.channels[static_cast<std::size_t>(c)].channelId; };
    ASSERT_EQ(rig->memoryChannel(), 0);

    // Channel 0 is playing and is also the target, so its entry is ignored and the knob keeps its
    // 0.5.
    ASSERT_EQ(memory(R"({"target": ")" + id(0) + R"(", "channels": {")" + id(0) + "\": " + knobs(0.9) + "}}"), kResultOk);
    EXPECT_FLOAT_EQ(OlvarenVesh::slotKnob(rig->ampMemory(), 0, 0), 0.5f) << "current and target: nothing";

    // Channel 1 is not playing, so no flush is needed before the value shows. 1.7 is limited to 1.
    ASSERT_EQ(memory(R"({"channels": {")" + id(1) + "\": " + knobs(1.7) + "}}"), kResultOk);
    EXPECT_FLOAT_EQ(OlvarenVesh::slotKnob(rig->ampMemory(), 1, 5), 1.0f) << "another channel at once, clamped";

    // The target is now channel 2, so the values for channel 0 are meant for after the change.
    // They wait, and a flush while channel 0 still plays must not write them.
    ASSERT_EQ(memory(R"({"target": ")" + id(2) + R"(", "channels": {")" + id(0) + "\": " + knobs(0.2) + "}}"), kResultOk);
    rig->flushPendingAmpKnobs();
    EXPECT_FLOAT_EQ(OlvarenVesh::slotKnob(rig->ampMemory(), 0, 0), 0.5f) << "pending while it plays";
    // 2.5/32 lies inside the range of channel 2. The switch saves the playing knobs into channel 0
    // first, and only the flush after it writes 0.2; the other way round the save would overwrite
    // the sent value.
    rig->setParamValue(300, 2.5 / 32.0);
    rig->switchAmpChannel();
    rig->flushPendingAmpKnobs();
    EXPECT_FLOAT_EQ(OlvarenVesh::slotKnob(rig->ampMemory(), 0, 0), 0.2f) << "after the switch saved channel 0";

    EXPECT_EQ(rig.send(Message(OlvarenVesh::kAmpMemoryMessage)), kResultFalse);
    EXPECT_EQ(memory(std::string(1048577, ' ')), kResultFalse);
}

TEST(ProcessorNotify, SimpleMessagesAndUnknownIds) {
    Rig rig;
    rig.world.log.clear();
    EXPECT_EQ(rig.send(Message(OlvarenVesh::kCaptureSettingsMessage)), kResultOk);
    EXPECT_EQ(logCount(rig.world, "chain.calibration"), 1);
    EXPECT_EQ(rig.send(Message(OlvarenVesh::kPresetLoadMessage)), kResultOk);
    ProcessData data;
    // The message only marks the load; the next block opens the window. 12000 samples are 250 ms
    // at the initial rate of 48000.
    rig->process(data);
    EXPECT_EQ(rig->presetLoadWindowSamples(), 12000);
    IPtr<vesh::test::RecordingControllerPeer> peer = owned(new vesh::test::RecordingControllerPeer());
    ASSERT_EQ(rig->connect(peer.get()), kResultOk);
    // Connecting already sent the feed once. Without this the answer to the hello could not be
    // told from that message.
    peer->received.clear();
    EXPECT_EQ(rig.send(Message(OlvarenVesh::kTunerHelloMessage)), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(peer->received[0].id, OlvarenVesh::kTunerFeedMessage);
    EXPECT_TRUE(peer->received[0].hasKey);
    EXPECT_EQ(peer->received[0].key, static_cast<int64>(rig->tunerFeedKey()));
    Message unknown("SomethingElse");
    // Unknown ids and a null message go on to the base class, so its own answer is the expected
    // value instead of a fixed code.
    EXPECT_EQ(rig.send(unknown), rig->AudioEffect::notify(unknown.get()));
    EXPECT_EQ(rig->notify(nullptr), rig->AudioEffect::notify(nullptr));
}

}  // namespace
