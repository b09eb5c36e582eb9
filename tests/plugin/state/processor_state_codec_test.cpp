/*
 * Checks the codec that turns a ProcessorState into a stream and back, alone and against a live
 * processor's getState and setState. Bytes come from a processor that a test has driven or from a
 * StateBytes built by hand, and pass through read and write, which wrap the codec in memory
 * streams. A stream holds magic, version, a row of texts, float values and then a JSON tail; the
 * tests cut, overfill or misversion these parts.
 */
#include <algorithm>
#include <bitset>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/state/processor_state_codec.h"
#include "sdk/vst3/host/memory_stream.h"
#include "tests/plugin/controller/state_test_support.h"
#include "tests/plugin/processor/processor_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using OlvarenVesh::ProcessorState;
using vesh::test::StateBytes;
using vesh::test::streamOf;

// Takes the first `room` bytes written to it, then refuses.
class FullStream : public Host::MemoryStream {
public:
    explicit FullStream(std::size_t room) : room(room) {}
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        // A write that only partly fits is cut short, not refused: with room 4, a request for 10
        // bytes stores 4, and the next one fails. Raising a negative count to 0 first matters,
        // because as a size_t it would be huge and take up the room.
        const auto n = static_cast<int32>(std::min<std::size_t>(room, static_cast<std::size_t>(std::max(numBytes, 0))));
        // A request for zero bytes lands here as well, even with room left.
        if (n == 0) {
            if (numBytesWritten) *numBytesWritten = 0;
            return kResultFalse;
        }
        room -= static_cast<std::size_t>(n);
        return MemoryStream::write(buffer, n, numBytesWritten);
    }

private:
    std::size_t room;
};

// A processor with its surroundings. Members are built from the top down and destroyed in reverse:
// library needs dir's path, and p must go before the world it was given.
struct Processor {
    vesh::test::TempDir dir;
    vesh::test::ScopedEnv library{"VESH_LIBRARY_DIR", (dir.path() / "library").string()};
    vesh::test::FakeWorld world;
    vesh::test::ProcessorHandle p{world};
    Processor() {
        world.installChannels(3);
        EXPECT_EQ(p.initialize(), kResultOk);
    }
    OlvarenVesh::OlvarenVeshProcessor* operator->() const { return p.processor.get(); }
    std::vector<char> save() {
        IPtr<Host::MemoryStream> s = owned(new Host::MemoryStream());
        EXPECT_EQ(p->getState(s.get()), kResultOk);
        return s->bytes();
    }
};

bool read(const std::vector<char>& bytes, ProcessorState& state) {
    return OlvarenVesh::readProcessorState(streamOf(bytes).get(), state);
}

// Expects success even for a state with oversized parts, which the writer leaves out instead of
// failing.
std::vector<char> write(const ProcessorState& state) {
    IPtr<Host::MemoryStream> s = owned(new Host::MemoryStream());
    EXPECT_TRUE(OlvarenVesh::writeProcessorState(s.get(), state));
    return s->bytes();
}

// Builds the front of a stream by hand, with empty texts behind the channel for whatever else that
// version's head holds, so that values can be appended right after it.
StateBytes head(std::int32_t version, const std::string& channel = "") {
    StateBytes b;
    b.i32(OlvarenVesh::kStateMagic).i32(version).text(channel);
    // The channel id is already written above; a second copy would shift everything behind it.
    for (const auto& text : OlvarenVesh::kStateHeadTexts)
        if (text.text != OlvarenVesh::StateHeadText::ampChannelId && version >= text.since) b.text("");
    return b;
}

// The values asserted in ReadsEveryFieldTheProcessorWrote come from here, so change both together.
void aSession(Processor& p) {
    const auto& order = OlvarenVesh::stateStreamOrder();
    // Gives neighbouring parameters different values, so a swapped pair shows: index 0 gets 0,
    // index 88 gets 88/89 and index 89 starts again at 0.
    for (std::size_t i = 0; i < order.size(); ++i) p->setParamValue(order[i], static_cast<double>(i % 89) / 89.0);
    // Parameter 300 is set ahead of both switchAmpChannel calls, and 302 changes between them, so
    // an edit is in place when the second switch happens. The reading test expects a non-empty
    // ampMemory afterwards.
    p->setParamValue(300, 0.0);
    p->switchAmpChannel();
    p->setParamValue(302, 0.9);
    p->setParamValue(300, OlvarenVesh::indexToNormalized(1, 32));
    p->switchAmpChannel();
    p->setUserIr(0, "/irs/a.wav", nullptr);
    p->setUserIr(2, "/irs/room c.wav", nullptr);
    OlvarenVesh::FileRef capture;
    capture.path = "/caps/lead.nam";
    capture.rel = "lead.nam";
    capture.sample_rate = 44100.0;
    capture.arbitrary_rate = true;
    p->setChainSlot(5, capture);
    capture.path = "/caps/clean.nam";
    p->setChainSlot(3, capture);
    // Descending, so a reader or writer that sorted the order would be caught.
    p->setChainOrder({5, 3});
}

TEST(ProcessorStateCodec, RewritesWhatTheProcessorWroteByteForByte) {
    struct Case {
        const char* what;
        std::function<void(Processor&)> setUp;
    };
    const Case cases[] = {
        {"defaults", [](Processor&) {}},
        {"a session", aSession},
        {"a channel not installed here", [](Processor& p) {
             StateBytes b = head(9, "gone_channel");
             for (int i = 0; i < OlvarenVesh::kStateValueCount; ++i) b.f32(0.5f);
             ASSERT_EQ(p->setState(streamOf(b.b).get()), kResultOk);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Processor p;
        c.setUp(p);
        const std::vector<char> bytes = p.save();
        ProcessorState state;
        ASSERT_TRUE(read(bytes, state));
        EXPECT_EQ(write(state), bytes);
    }
}

TEST(ProcessorStateCodec, ReadsEveryFieldTheProcessorWrote) {
    Processor p;
    aSession(p);
    ProcessorState state;
    ASSERT_TRUE(read(p.save(), state));

    EXPECT_EQ(state.storedVersion, 9);
    EXPECT_EQ(state.ampChannelId, "amp1_clean");
    EXPECT_EQ(state.userIrPaths, (std::array<std::string, 3>{"/irs/a.wav", "", "/irs/room c.wav"}));
    EXPECT_FALSE(state.ampMemory.empty());
    EXPECT_FALSE(state.ampStateJson.empty());
    EXPECT_TRUE(state.valueRead.all());
    const auto& order = OlvarenVesh::stateStreamOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const float expected = p->paramValue(order[i]);
        // Compares the four bytes of the floats, so even 0.0 against -0.0 would fail.
        EXPECT_EQ(std::memcmp(&state.values[i], &expected, 4), 0) << order[i];
    }
    // The session passed a path alone; the record's name is the last part of that path.
    EXPECT_EQ(state.tail.userIrs[2].name, "room c.wav");
    EXPECT_EQ(state.tail.chainOrder, (std::vector<std::int32_t>{5, 3}));
    EXPECT_EQ(state.tail.chainSlots[5].path, "/caps/lead.nam");
    EXPECT_EQ(state.tail.chainSlots[5].rel, "lead.nam");
    EXPECT_DOUBLE_EQ(state.tail.chainSlots[5].sample_rate, 44100.0);
    EXPECT_TRUE(state.tail.chainSlots[5].arbitrary_rate);
    EXPECT_EQ(state.tail.chainSlots[3].path, "/caps/clean.nam");
    EXPECT_FALSE(state.tail.singleCapture);
}

TEST(ProcessorStateCodec, ReadsTheValuesEachVersionHolds) {
    struct Case {
        std::int32_t stored;
        std::int32_t layout;
        int values;
    };
    // Stored versions are clamped to 1 through 9 for the layout, while storedVersion keeps the
    // number as read: -3 reads as layout 1, 10 and the largest int32 as layout 9.
    const Case cases[] = {{-3, 1, 129}, {1, 1, 129}, {4, 4, 129}, {7, 7, 129},
                          {8, 8, 202},  {9, 9, 204}, {10, 9, 204}, {std::numeric_limits<std::int32_t>::max(), 9, 204}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(OlvarenVesh::processorStateValueCount(c.layout), c.values);
        StateBytes b = head(c.stored);
        // More values than the version holds: what follows them is not a tail.
        for (int i = 0; i < OlvarenVesh::kStateValueCount + 2; ++i) b.f32(static_cast<float>(i) / 1000.0f);
        ProcessorState state;
        ASSERT_TRUE(read(b.b, state));
        EXPECT_EQ(state.storedVersion, c.stored);
        EXPECT_EQ(state.version, c.layout);
        EXPECT_EQ(static_cast<int>(state.valueRead.count()), c.values);
        // Value i holds i / 1000, so the last of 129 values is index 128 with 0.128.
        const auto last = static_cast<std::size_t>(c.values) - 1;
        EXPECT_FLOAT_EQ(state.values[last], static_cast<float>(last) / 1000.0f);
        EXPECT_TRUE(state.tail.chainOrder.empty());
    }

    // A stream cut inside its values keeps the ones it holds.
    StateBytes cut = head(9);
    for (int i = 0; i < 17; ++i) cut.f32(0.25f);
    // Two bytes are half a float, so value 17 is incomplete and its valueRead bit stays clear,
    // though the read as a whole succeeds.
    cut.raw("ab");
    ProcessorState state;
    ASSERT_TRUE(read(cut.b, state));
    EXPECT_EQ(state.valueRead.count(), 17u);
    EXPECT_FALSE(state.valueRead.test(17));
}

TEST(ProcessorStateCodec, AFailedHeadLeavesTheStateAsItWas) {
    struct Case {
        const char* what;
        std::vector<char> bytes;
        bool ok;
    };
    const auto stream = [](std::int32_t version) { return StateBytes().i32(OlvarenVesh::kStateMagic).i32(version); };
    // The channel id is one byte over its limit of 256, the amp memory count one over 1048576.
    // Versions 5 and 6 show that the number of texts depends on the version: four suffice for 5,
    // while five are too few for 6.
    const Case cases[] = {
        {"empty", {}, false},
        {"tail magic first", StateBytes().i32(OlvarenVesh::kStateTailMagic).i32(9).text("").b, false},
        {"no version", StateBytes().i32(OlvarenVesh::kStateMagic).b, false},
        {"channel id of 257 bytes", head(9, std::string(257, 'c')).b, false},
        {"negative count", stream(9).i32(-1).b, false},
        {"amp memory beyond 1 MiB", stream(3).text("").text("").i32(1048577).b, false},
        {"version 6 without its last IR path", stream(6).text("").text("").text("").text("").text("").b, false},
        {"version 5 has no IR paths after the amp state", stream(5).text("").text("").text("").text("").b, true},
        {"version 1 holds the channel id alone", stream(1).text("x").b, true},
    };
    for (const Case& c : cases) {
        ProcessorState state;
        // Marks to find again after a failed read: the reader must not touch the caller's state
        // until the head has been read in full.
        state.ampChannelId = "kept";
        state.values[0] = 0.75f;
        EXPECT_EQ(read(c.bytes, state), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(state.ampChannelId, "kept") << c.what;
            EXPECT_EQ(state.values[0], 0.75f) << c.what;
        }
    }
    ProcessorState state;
    EXPECT_FALSE(OlvarenVesh::readProcessorState(nullptr, state));
}

TEST(ProcessorStateCodec, DecodesTheTailByVersion) {
    // Ten entries, the second a string and the fifth null.
    std::string tenSlots = "[";
    for (int i = 0; i < 10; ++i) {
        const std::string file = R"({"path": "/c/)" + std::to_string(i) + R"(.nam"})";
        // Entries 1 and 4 are not objects. Of the first eight that leaves 0, 2, 3, 5, 6 and 7,
        // hence the six filled slots expected below.
        const std::string slot = i == 1 ? "\"x\"" : i == 4 ? "null" : file;
        tenSlots += (i ? "," : "") + slot;
    }
    tenSlots += "]";
    struct Case {
        const char* what;
        std::int32_t version;
        std::string tail;
        std::vector<std::int32_t> order;
        int slotsFilled;
        std::string singleCapture;
        std::string ir1Name;
    };
    // In the order case the string and 1.0 drop out by type, 4294967296 and 3000000000 because
    // they exceed 2147483647; -1 stays, since the decoder does not ask whether such a slot exists.
    // Version 7 takes its one capture and ignores a chain, version 9 does the reverse.
    const Case cases[] = {
        {"order: integers that fit 32 bits, unfiltered", 9,
         R"({"chain": {"order": [2, "3", 1.0, 5, -1, 4294967296, 3000000000, -2147483648, 7]}})",
         {2, 5, -1, -2147483648, 7}, 0, "", ""},
        {"slots: the first eight, objects only", 8, R"({"chain": {"slots": )" + tenSlots + "}}", {}, 6, "", ""},
        {"chain not an object", 9, R"({"chain": [1, 2]})", {}, 0, "", ""},
        {"a capture after version 7 is ignored", 9, R"({"capture": {"path": "/c/old.nam"}})", {}, 0, "", ""},
        {"version 7: the capture, not the chain", 7,
         R"({"capture": {"path": "/c/old.nam"}, "chain": {"order": [1], "slots": [{"path": "/c/x.nam"}]}})", {}, 0,
         "/c/old.nam", ""},
        {"a capture that names no file", 7, R"({"capture": {"path": "", "name": "x.nam"}})", {}, 0, "", ""},
        {"user IR records by slot", 9, R"({"irs": [null, {"path": "/i/b.wav", "name": "b name"}, 3]})", {}, 0, "",
         "b name"},
        {"not an object", 9, "[1]", {}, 0, "", ""},
    };
    for (const Case& c : cases) {
        const auto tail = OlvarenVesh::decodeStateTail(c.version, nlohmann::json::parse(c.tail));
        EXPECT_EQ(tail.chainOrder, c.order) << c.what;
        const auto filled = std::count_if(tail.chainSlots.begin(), tail.chainSlots.end(),
                                          [](const OlvarenVesh::FileRef& r) { return !r.path.empty(); });
        EXPECT_EQ(filled, c.slotsFilled) << c.what;
        EXPECT_EQ(tail.singleCapture ? tail.singleCapture->path : "", c.singleCapture) << c.what;
        EXPECT_EQ(tail.userIrs[1].name, c.ir1Name) << c.what;
    }
}

TEST(ProcessorStateCodec, WritesOnlyWhatTheReaderTakesBack) {
    struct Case {
        const char* what;
        std::function<void(ProcessorState&)> change;
        std::function<void(const ProcessorState&)> expect;
    };
    // An oversized text is written as empty rather than cut, so the head keeps its count of texts.
    // The IR path is 4097 bytes with its slash; the amp state sits exactly on its limit and
    // survives.
    const Case cases[] = {
        {"channel id beyond 256 bytes", [](ProcessorState& s) { s.ampChannelId.assign(257, 'c'); },
         [](const ProcessorState& s) { EXPECT_EQ(s.ampChannelId, ""); }},
        {"IR path beyond 4096 bytes", [](ProcessorState& s) { s.userIrPaths[1] = "/" + std::string(4096, 'p'); },
         [](const ProcessorState& s) { EXPECT_EQ(s.userIrPaths[1], ""); }},
        {"amp state at 1 MiB", [](ProcessorState& s) { s.ampStateJson.assign(1048576, ' '); },
         [](const ProcessorState& s) { EXPECT_EQ(s.ampStateJson.size(), 1048576u); }},
        {"tail beyond 1 MiB", [](ProcessorState& s) {
             s.tail.chainSlots[0].path = "/c/a.nam";
             // The name alone is 1 MiB, so the JSON around it passes the limit; the slot's path,
             // short as it is, is lost with it.
             s.tail.chainSlots[0].name.assign(1048576, 'n');
         },
         [](const ProcessorState& s) { EXPECT_EQ(s.tail.chainSlots[0].path, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessorState state;
        state.values.fill(0.5f);
        state.tail.chainOrder = {1};
        c.change(state);
        ProcessorState back;
        ASSERT_TRUE(read(write(state), back));
        c.expect(back);
        // The dropped part must not shift the values behind the head; 203 is the last index in
        // version 9.
        EXPECT_TRUE(back.valueRead.all());
        EXPECT_EQ(back.values[203], 0.5f);
    }
}

TEST(ProcessorStateCodec, ASaveToAStreamThatRefusesBytesFails) {
    Processor p;
    aSession(p);
    const std::size_t size = p.save().size();
    ProcessorState state;
    ASSERT_TRUE(read(p.save(), state));
    // Room for nothing, the magic only, the head, all but the tail's last byte.
    for (std::size_t room : {std::size_t{0}, std::size_t{4}, std::size_t{40}, size - 1}) {
        SCOPED_TRACE(room);
        IPtr<FullStream> full = owned(new FullStream(room));
        EXPECT_FALSE(OlvarenVesh::writeProcessorState(full.get(), state));
        // A new stream, because the writer may have used up the room of the first.
        IPtr<FullStream> forProcessor = owned(new FullStream(room));
        EXPECT_EQ(p->getState(forProcessor.get()), kResultFalse);
    }
    // Room for exactly the saved bytes: one surplus write, even of zero bytes, would be refused.
    IPtr<FullStream> enough = owned(new FullStream(size));
    EXPECT_EQ(p->getState(enough.get()), kResultOk);
    EXPECT_EQ(enough->bytes(), p.save());
}

}  // namespace
