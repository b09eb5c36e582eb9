/*
 * Checks how the processor saves its state to a stream and restores it, byte by byte and across
 * stream versions. Bytes and head build streams by hand, while Rig wraps a processor with its fake
 * world and turns getState and setState into byte vectors. A stream runs from magic and version
 * through length-prefixed texts and float values in stateStreamOrder to a JSON tail with its own
 * magic and length. A bad head refuses the whole load, whereas missing values or a bad tail still
 * load. Later tests restore before and after initialize and across restarts, and expect the same
 * amp memory and the same bytes.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/state/state_stream_layout.h"
#include "sdk/vst3/host/memory_stream.h"
#include "tests/plugin/processor/processor_test_support.h"
#include "tests/support/deep_json.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using vesh::test::FakeWorld;
using vesh::test::ProcessorHandle;

// Little-endian byte building of a state stream.
struct Bytes {
    std::vector<char> b;
    // Shifts the unsigned form, lowest byte first, so negative numbers work too: -1 becomes four
    // FF bytes.
    Bytes& i32(std::int32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF));
        return *this;
    }
    // Writes the bit pattern of the float, not a converted number, so the exact value survives.
    Bytes& f32(float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        return i32(static_cast<std::int32_t>(u));
    }
    // A byte count followed by the characters, with no terminating zero.
    Bytes& text(const std::string& t) {
        i32(static_cast<std::int32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    // Characters without a count, for a tail whose length is written apart or a text cut short on
    // purpose.
    Bytes& raw(const std::string& t) {
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
};

// Member order matters here. The library variable needs the directory's path and is set before the
// processor exists. The processor's services and fakes point into the world, so `p` is declared
// after it and destroyed before it.
struct Rig {
    vesh::test::TempDir dir;
    vesh::test::ScopedEnv library{"VESH_LIBRARY_DIR", (dir.path() / "library").string()};
    FakeWorld world;
    ProcessorHandle p{world};
    // With `init` false the processor is only constructed, so a test can load a state first.
    explicit Rig(int channels = 3, bool init = true) {
        world.installChannels(channels);
        if (init) EXPECT_EQ(p.initialize(), kResultOk);
    }
    OlvarenVesh::OlvarenVeshProcessor* operator->() const { return p.processor.get(); }
    // Each save goes to a new stream, so two results can be compared whole.
    std::vector<char> save() {
        IPtr<Host::MemoryStream> s = owned(new Host::MemoryStream());
        EXPECT_EQ(p->getState(s.get()), kResultOk);
        return s->bytes();
    }
    // Returns the result unchecked, because some tests expect a refusal.
    tresult load(const std::vector<char>& bytes) {
        IPtr<Host::MemoryStream> s = owned(new Host::MemoryStream(bytes));
        return p->setState(s.get());
    }
};

float valueAt(const std::vector<char>& b, std::size_t offset) {
    float v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// A head of the given version with the five texts; values follow.
Bytes head(std::int32_t version, const std::string& channel, const std::string& ir0 = "", const std::string& ir1 = "",
           const std::string& ir2 = "") {
    Bytes b;
    b.i32(OlvarenVesh::kStateMagic).i32(version).text(channel);
    // Each text appears from the version that brought it in: version 1 has only the channel id,
    // version 4 adds the first IR path and the amp memory, and version 6 and later also have the
    // amp state and two more IR paths.
    if (version >= 2) b.text(ir0);
    if (version >= 3) b.text("");
    if (version >= 5) b.text("");
    if (version >= 6) b.text(ir1).text(ir2);
    return b;
}

TEST(ProcessorState, MagicsAndStreamOrder) {
    Rig rig;
    const auto bytes = rig.save();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.data(), 4), "1RVO");
    EXPECT_EQ(rig->countParamValues(), 204);
    const auto& order = OlvarenVesh::stateStreamOrder();
    // 403 to 405 pin the middle of the order. 425 and 426 come last, so a version 8 stream, which
    // holds 202 values, ends just before them.
    EXPECT_EQ(order[90], 403);
    EXPECT_EQ(order[91], 404);
    EXPECT_EQ(order[92], 405);
    EXPECT_EQ(order[202], 425);
    EXPECT_EQ(order[203], 426);
    // After sorting, a repeated id would stand next to its twin, which is what adjacent_find looks
    // for.
    std::vector<int> sorted(order.begin(), order.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "every id once";
}

TEST(ProcessorState, WritesTheVersionNineLayout) {
    Rig rig(0);
    const auto& order = OlvarenVesh::stateStreamOrder();
    // Multiples of 1/256 are exact as floats, so the values can be compared as bytes. Every
    // position gets its own value, from 0 to 203/256, and a swap of two ids would show.
    for (std::size_t i = 0; i < order.size(); ++i) rig->setParamValue(order[i], static_cast<double>(i) / 256.0);
    rig->setUserIr(1, "/irs/b.wav", nullptr);
    const auto bytes = rig.save();

    Bytes expected;
    expected.i32(OlvarenVesh::kStateMagic).i32(9).text("").text("");
    // Offset 16: magic, version and two empty texts take four bytes each.
    const std::size_t blob = expected.b.size();
    // The amp memory and amp state texts come from the amp code; take their
    // lengths from the stream and check the rest field by field.
    std::int32_t n;
    std::memcpy(&n, bytes.data() + blob, 4);
    // Steps over a count and its text; the same is done for the second text below.
    std::size_t at = blob + 4 + static_cast<std::size_t>(n);
    std::memcpy(&n, bytes.data() + at, 4);
    at += 4 + static_cast<std::size_t>(n);
    // `expected` now starts with the stream's own bytes up to the end of the amp state. The
    // comparison at the end therefore bears on the fields appended from here on.
    expected.b.assign(bytes.begin(), bytes.begin() + static_cast<long>(at));
    expected.text("/irs/b.wav").text("");
    for (std::size_t i = 0; i < order.size(); ++i) expected.f32(static_cast<float>(i) / 256.0f);
    // The tail must match to the byte: no spaces, keys in this order, null for each empty slot,
    // and the IR record in the middle place because slot 1 was set.
    const std::string tail =
        R"({"capture":null,"chain":{"order":[],"slots":[null,null,null,null,null,null,null,null]},"irs":[null,)" +
        OlvarenVesh::fileRefToJson(rig->userIrRecord(1)).dump() + ",null]}";
    expected.i32(OlvarenVesh::kStateTailMagic).i32(static_cast<std::int32_t>(tail.size())).raw(tail);
    ASSERT_EQ(bytes.size(), expected.b.size());
    EXPECT_EQ(bytes, expected.b);
    // The eight bytes before the tail text are its magic and its length, so the magic starts at
    // size - tail - 8.
    EXPECT_EQ(std::string(bytes.end() - static_cast<long>(tail.size()) - 8, bytes.end() - static_cast<long>(tail.size()) - 4),
              "LRVO");
}

TEST(ProcessorState, HeadLimitsRefuseAndChangeNothing) {
    struct Case {
        const char* what;
        std::vector<char> bytes;
        tresult result;
    };
    // Differs from the real magic only in its lowest byte, the first one in the stream.
    Bytes wrongMagic;
    wrongMagic.i32(0x4F565232).i32(9);
    Bytes negative;
    negative.i32(OlvarenVesh::kStateMagic).i32(9).i32(-1);
    // Announces ten characters but holds three.
    Bytes shortText;
    shortText.i32(OlvarenVesh::kStateMagic).i32(9).i32(10).raw("abc");
    // The limits are tested at the last accepted and the first refused length: 256 and 257 for the
    // channel id, 4096 and 4097 for an IR path. The accepted streams stop after the head, so
    // missing values do not make a load fail.
    const std::vector<Case> cases = {
        {"other magic", wrongMagic.b, kResultFalse},
        {"channel id 256", head(9, std::string(256, 'c')).b, kResultOk},
        {"channel id 257", head(9, std::string(257, 'c')).b, kResultFalse},
        {"IR path 4096", head(9, "", "/" + std::string(4095, 'p')).b, kResultOk},
        {"IR path 4097", head(9, "", "/" + std::string(4096, 'p')).b, kResultFalse},
        {"IR 2 path 4097", head(9, "", "", "", std::string(4097, 'p')).b, kResultFalse},
        {"negative count", negative.b, kResultFalse},
        {"short head text", shortText.b, kResultFalse},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Two values are set by hand so that a refused load which reset them would show in the
        // second save.
        rig->setParamValue(200, 0.8);
        rig->setParamValue(1003, 0.3);
        const auto before = rig.save();
        EXPECT_EQ(rig.load(c.bytes), c.result) << c.what;
        if (c.result == kResultFalse) EXPECT_EQ(rig.save(), before) << c.what;
    }
}

TEST(ProcessorState, RoundTripKeepsValuesRecordsAndChannel) {
    Rig source;
    const auto& order = OlvarenVesh::stateStreamOrder();
    // The values stay in range, from 0 to 96/97, and neighbouring positions differ.
    for (std::size_t i = 0; i < order.size(); ++i) source->setParamValue(order[i], static_cast<double>(i % 97) / 97.0);
    // Overrides the loop's value for 300. 1.5/32 selects channel 1 without being that channel's
    // own value 1/31, which is what the restore writes back.
    source->setParamValue(300, 1.5 / 32.0);
    OlvarenVesh::FileRef capture;
    capture.path = "/caps/one.nam";
    capture.sample_rate = 44100.0;
    source->setChainSlot(3, capture);
    // Slot 1 holds no capture, yet it must stay in the order.
    source->setChainOrder({3, 1});
    source->setUserIr(0, "/irs/a.wav", nullptr);
    source->setUserIr(2, "/irs/c.wav", nullptr);
    const auto bytes = source.save();

    Rig target;
    ASSERT_EQ(target.load(bytes), kResultOk);
    for (int id : order) {
        // The amp ids are left out of the exact comparison; 300, for one, comes back as another
        // value and is checked below.
        if (id >= 300 && id <= 317) continue;
        const float a = source->paramValue(id), b = target->paramValue(id);
        // Compares the bits, so even a change from 0 to -0 would count.
        EXPECT_EQ(std::memcmp(&a, &b, 4), 0) << id;
    }
    EXPECT_EQ(target->currentAmpChannel(), 1);
    EXPECT_FLOAT_EQ(target->paramValue(300), 1.0f / 31.0f);
    EXPECT_EQ(target->userIrPath(0), "/irs/a.wav");
    EXPECT_EQ(target->userIrPath(1), "");
    EXPECT_EQ(target->userIrPath(2), "/irs/c.wav");
    // No record was passed for this IR, so the name is the last part of its path.
    EXPECT_EQ(target->userIrRecord(2).name, "c.wav");
    EXPECT_EQ(target->chainSlotRecord(3).path, "/caps/one.nam");
    EXPECT_DOUBLE_EQ(target->chainSlotRecord(3).sample_rate, 44100.0);
    EXPECT_EQ(target->chainSlotOrder(), (std::vector<int>{3, 1}));
    EXPECT_TRUE(target->dirty());
}

TEST(ProcessorState, VersionsDefaultReadAndConvert) {
    // The three flags tell whether a group is put at its defaults before the values are read: cab
    // below version 6, capture below 7, chain below 8.
    struct Case {
        int version;
        int values;        // written, all 0.25
        bool cabDefaults;  // 406 keeps its default
        bool captureDefaults;
        bool chainDefaults;
    };
    // Streams hold 129 values up to version 7, 202 in version 8 and 204 from version 9. Version 10
    // is read the same way as 9.
    const std::vector<Case> cases = {
        {1, 129, true, true, true},   {4, 129, true, true, true},    {5, 129, true, true, true},
        {6, 129, false, true, true},  {7, 129, false, false, true},  {8, 202, false, false, false},
        {9, 204, false, false, false}, {10, 204, false, false, false},
    };
    // A processor that has loaded nothing supplies the defaults to compare with.
    Rig fresh;
    const float cabDefault = fresh->paramValue(406);
    const float captureDefault = fresh->paramValue(318);
    const float chainDefault = fresh->paramValue(501);
    for (const Case& c : cases) {
        Rig rig;
        // Not the defaults, so a value the reader skips shows.
        for (int id : OlvarenVesh::stateStreamOrder()) rig->setParamValue(id, 0.9);
        Bytes b = head(c.version, "");
        for (int i = 0; i < c.values; ++i) b.f32(0.25f);
        // The same tail goes into every version, but its chain order may take effect only from
        // version 8.
        const std::string tail = R"({"chain": {"order": [4], "slots": []}, "capture": null})";
        b.i32(OlvarenVesh::kStateTailMagic).i32(static_cast<std::int32_t>(tail.size())).raw(tail);
        ASSERT_EQ(rig.load(b.b), kResultOk) << c.version;
        const auto& order = OlvarenVesh::stateStreamOrder();
        // The last value of the version must have been read: position 128, 201 or 203 of the
        // order.
        EXPECT_FLOAT_EQ(rig->paramValue(order[static_cast<std::size_t>(c.values) - 1]), 0.25f) << c.version;
        if (c.values < 204) {
            // Beyond what the version holds: defaults or the table's old value.
            const int beyond = order[static_cast<std::size_t>(c.values)];
            EXPECT_NE(rig->paramValue(beyond), 0.25f) << c.version << " id " << beyond;
        }
        EXPECT_EQ(rig->chainSlotOrder() == std::vector<int>{4}, c.version >= 8) << c.version;
        // No pack is installed: the selector conversion fails and sets the
        // microphone selectors to 0; version 9 reads them from the stream.
        EXPECT_FLOAT_EQ(rig->paramValue(425), c.version >= 9 ? 0.25f : 0.0f) << c.version;
        EXPECT_FLOAT_EQ(rig->paramValue(426), c.version >= 9 ? 0.25f : 0.0f) << c.version;

        // A stream that ends after 17 values shows which groups were set to
        // their defaults before the values.
        Rig shortRig;
        for (int id : OlvarenVesh::stateStreamOrder()) shortRig->setParamValue(id, 0.9);
        Bytes shortStream = head(c.version, "");
        // 17 is fewer than any version holds, so most ids keep what they had before the values
        // were read: the default if their group was reset, or else not.
        for (int i = 0; i < 17; ++i) shortStream.f32(0.25f);
        ASSERT_EQ(shortRig.load(shortStream.b), kResultOk) << c.version;
        EXPECT_EQ(shortRig->paramValue(406) == cabDefault, c.cabDefaults) << c.version;
        EXPECT_EQ(shortRig->paramValue(318) == captureDefault, c.captureDefaults) << c.version;
        EXPECT_EQ(shortRig->paramValue(501) == chainDefault, c.chainDefaults) << c.version;
    }
}

TEST(ProcessorState, TailRules) {
    struct Case {
        const char* what;
        bool magicOk;
        std::int32_t length;  // 0: the tail's own
        std::string tail;
        // The chain order expected after the load; empty when the tail is dropped.
        std::vector<int> order;
        int slotsFilled;
    };
    // Of the four order entries only the integers 2 and 5 may remain; the string "3" and the
    // fraction-typed 1.0 are left out. Ten slots are offered and the first eight places exist.
    std::string tenSlots = R"({"chain": {"order": [2, "3", 1.0, 5], "slots": [)";
    for (int i = 0; i < 10; ++i) tenSlots += std::string(i ? "," : "") + R"({"path": "/c/)" + std::to_string(i) + R"(.nam"})";
    tenSlots += "]}}";
    const std::vector<Case> cases = {
        {"wrong magic", false, 0, tenSlots, {}, 0},
        {"length 0", true, -2, tenSlots, {}, 0},
        {"length beyond 1 MiB", true, 1048577, tenSlots, {}, 0},
        {"ten slots, mixed order", true, 0, tenSlots, {2, 5}, 8},
        {"not an object", true, 0, "[1]", {}, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        Bytes b = head(9, "");
        // All 204 values are needed, or the reader would take the tail's bytes for values.
        for (int i = 0; i < 204; ++i) b.f32(0.5f);
        b.i32(c.magicOk ? OlvarenVesh::kStateTailMagic : 0x4C52564E);
        // 0 already means "use the real length" in the table, so -2 stands for a written length of
        // 0.
        b.i32(c.length == 0 ? static_cast<std::int32_t>(c.tail.size()) : (c.length == -2 ? 0 : c.length)).raw(c.tail);
        // initialize logs slot loads of its own; clearing here leaves only those of the restore.
        rig.world.log.clear();
        ASSERT_EQ(rig.load(b.b), kResultOk) << c.what;
        EXPECT_EQ(rig->chainSlotOrder(), c.order) << c.what;
        int filled = 0;
        for (int k = 0; k < 8; ++k) filled += rig->chainSlotRecord(k).path.empty() ? 0 : 1;
        EXPECT_EQ(filled, c.slotsFilled) << c.what;
        int loads = 0;
        // rfind with position 0 matches only at the start of the entry, so this is a prefix test.
        for (const auto& e : rig.world.log) loads += e.rfind("chain.load ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(loads, 8) << "every slot is loaded, also an empty one: " << c.what;
    }
}

TEST(ProcessorState, VersionSevenCaptureBecomesSlotOne) {
    // `source` is the value of 318. At 1.0 the converted slot is active, with 500 at 0 and 327 at
    // 1; at 0.4 both are the other way round. The last two fields are not looked at when nothing
    // is converted.
    struct Case {
        double source;
        std::string capture;
        bool converted;
        float bypass500, amp327;
    };
    const std::vector<Case> cases = {
        {1.0, R"({"path": "/c/old.nam"})", true, 0.0f, 1.0f},
        {0.4, R"({"path": "/c/old.nam"})", true, 1.0f, 0.0f},
        {1.0, R"({"path": "", "rel": "", "hash": ""})", false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Rig rig;
        const auto& order = OlvarenVesh::stateStreamOrder();
        Bytes b = head(7, "");
        for (int i = 0; i < 129; ++i) {
            const int id = order[static_cast<std::size_t>(i)];
            // 319 to 326 carry their own id as a value, 0.19 to 0.26, so the checks below can tell
            // which old id ended up where.
            b.f32(id == 318 ? static_cast<float>(c.source) : (id >= 319 && id <= 326 ? (id - 300) / 100.0f : 0.0f));
        }
        const std::string tail = R"({"capture": )" + c.capture + "}";
        b.i32(OlvarenVesh::kStateTailMagic).i32(static_cast<std::int32_t>(tail.size())).raw(tail);
        ASSERT_EQ(rig.load(b.b), kResultOk);
        // A capture whose path, rel and hash are all empty counts as none, so no slot is made from
        // it.
        if (!c.converted) {
            EXPECT_TRUE(rig->chainSlotOrder().empty());
            EXPECT_EQ(rig->chainSlotRecord(0).path, "");
            continue;
        }
        EXPECT_EQ(rig->chainSlotRecord(0).path, "/c/old.nam");
        EXPECT_EQ(rig->chainSlotOrder(), std::vector<int>{0});
        // Pairs of new id and old id. 501 must hold 0.19, the value 319 had, and 503 must hold
        // 0.25 from 325; the order is not a plain shift.
        const int moves[8][2] = {{501, 319}, {502, 320}, {503, 325}, {504, 326}, {505, 324}, {506, 321}, {507, 322}, {508, 323}};
        for (const auto& m : moves) EXPECT_FLOAT_EQ(rig->paramValue(m[0]), (m[1] - 300) / 100.0f) << m[0];
        EXPECT_EQ(rig->paramValue(500), c.bypass500) << c.source;
        EXPECT_EQ(rig->paramValue(327), c.amp327) << c.source;
    }
}

// Channel 0 with knob 0 at 0.9, then channel 2 playing with switch 314 at
// 1: the amp memory holds what no parameter shows.
void playChannelTwoAfterTuningChannelZero(Rig& rig) {
    rig->setParamValue(300, 0.0);
    // Setting 300 alone is not enough here: the switch makes channel 0 the one the memory follows,
    // so the knob set next belongs to it.
    rig->switchAmpChannel();
    rig->setParamValue(302, 0.9);
    // The value a restore writes for channel 2, so saves compare byte for byte.
    rig->setParamValue(300, OlvarenVesh::indexToNormalized(2, 32));
    rig->switchAmpChannel();
    ASSERT_EQ(rig->memoryChannel(), 2);
    // Set after the switch, so that it belongs to channel 2 and not to the channel that was left.
    rig->setParamValue(314, 1.0);
}

void expectTheTunedChannels(Rig& rig) {
    // Channel 0 no longer plays, so its 0.9 can be seen only in the amp memory and not in a
    // parameter.
    EXPECT_FLOAT_EQ(OlvarenVesh::slotKnob(rig->ampMemory(), 0, 0), 0.9f);
    EXPECT_EQ(rig->memoryChannel(), 2);
    EXPECT_EQ(rig->currentAmpChannel(), 2);
    EXPECT_FLOAT_EQ(rig->paramValue(314), 1.0f);
}

TEST(ProcessorState, BeforeInitializeTheRecordsWaitForTheStages) {
    Rig source;
    OlvarenVesh::FileRef capture;
    capture.path = "/caps/w.nam";
    source->setChainSlot(1, capture);
    source->setUserIr(0, "/irs/w.wav", nullptr);
    playChannelTwoAfterTuningChannelZero(source);
    const auto bytes = source.save();

    Rig rig(3, false);
    ASSERT_EQ(rig.load(bytes), kResultOk);
    // Loading before initialize must call no stage; the records are only kept.
    EXPECT_TRUE(rig.world.log.empty());
    ASSERT_EQ(rig.p.initialize(), kResultOk);
    // The entry reads slot, path, rate. The match is exact, so an " any" at the end would fail it.
    EXPECT_NE(std::find(rig.world.log.begin(), rig.world.log.end(), "chain.load 1 /caps/w.nam 0"), rig.world.log.end());
    EXPECT_NE(std::find(rig.world.log.begin(), rig.world.log.end(), "cab.userIr 0 /irs/w.wav"), rig.world.log.end());
    // initialize keeps the restored amp memory and switches.
    expectTheTunedChannels(rig);
}

TEST(ProcessorState, EveryRestoreOrderEndsInTheSameStateAndBytes) {
    Rig source;
    playChannelTwoAfterTuningChannelZero(source);
    const auto bytes = source.save();

    // Single steps that the cases below string together in different orders.
    enum Step { load, init, term };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"initialize, setState", {init, load}},
        {"setState, initialize", {load, init}},
        {"setState twice", {init, load, load}},
        {"setState, terminate, initialize", {init, load, term, init}},
        {"before initialize, then a restart", {load, init, term, init}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts uninitialised, because the case itself decides when initialize runs.
        Rig rig(3, false);
        for (Step step : c.steps)
            ASSERT_EQ(step == load ? rig.load(bytes) : step == init ? rig.p.initialize() : rig->terminate(), kResultOk);
        expectTheTunedChannels(rig);
        // Not only the parameters but the whole stream must equal the source's, so no order of
        // steps may leave a trace.
        EXPECT_EQ(rig.save(), bytes);
    }
}

TEST(ProcessorState, ARestartKeepsTheAmpMemoryOfTheSession) {
    Rig rig;
    playChannelTwoAfterTuningChannelZero(rig);
    const auto before = rig.save();
    // Nothing is loaded from a stream here: the same processor object carries the memory from
    // terminate to the next initialize.
    ASSERT_EQ(rig->terminate(), kResultOk);
    ASSERT_EQ(rig.p.initialize(), kResultOk);
    expectTheTunedChannels(rig);
    EXPECT_EQ(rig.save(), before);
}

// A JSON text of the stream nested 100,000 deep is refused like a damaged
// one: the tail is absent, the amp state falls back to its defaults, and the
// state saves again.
TEST(ProcessorState, DeeplyNestedJsonIsRefused) {
    const std::string deep = vesh::test::nestedArrays(vesh::test::kOverflowDepth);
    Bytes b;
    // The three texts are the channel id, the first IR path and the amp memory. The amp state with
    // the deep nesting comes next, then the two other IR paths.
    b.i32(OlvarenVesh::kStateMagic).i32(9).text("").text("").text("");
    b.text(R"({"packages": [{"package_id": "gone", "deep": )" + deep + "}]}").text("").text("");
    for (int i = 0; i < 204; ++i) b.f32(0.5f);
    // The order stands before the deep part, so an empty chain order afterwards shows that the
    // whole tail was dropped, not just the end of it.
    const std::string tail = R"({"chain": {"order": [1], "deep": )" + deep + R"(}, "irs": []})";
    b.i32(OlvarenVesh::kStateTailMagic).i32(static_cast<std::int32_t>(tail.size())).raw(tail);

    Rig rig;
    ASSERT_EQ(rig.load(b.b), kResultOk);
    EXPECT_TRUE(rig->chainSlotOrder().empty());
    // The package name stood in the refused amp state, so finding it in a new save would mean that
    // the text had been kept.
    const auto saved = rig.save();
    EXPECT_EQ(std::string(saved.begin(), saved.end()).find("gone"), std::string::npos);
}

TEST(ProcessorState, ChannelIdsAcrossMachines) {
    // Saved on a machine with three channels at 300 = 1.0: the third plays.
    Rig three(3);
    // 1.0 is index 31, held at the last of the three channels, which is channel 2.
    three->setParamValue(300, 1.0);
    ASSERT_EQ(three->currentAmpChannel(), 2);
    const auto bytes = three.save();
    std::int32_t n;
    // The channel id's count follows magic and version at byte 8; its characters start at byte 12.
    std::memcpy(&n, bytes.data() + 8, 4);
    EXPECT_EQ(std::string(bytes.data() + 12, static_cast<std::size_t>(n)), "amp2_clean");
    Rig back(3);
    ASSERT_EQ(back.load(bytes), kResultOk);
    EXPECT_EQ(back->currentAmpChannel(), 2);

    // Opened where that amp is missing: 300 keeps the stream's value and a
    // save keeps naming the missing channel until 300 moves.
    Rig one(1);
    ASSERT_EQ(one.load(bytes), kResultOk);
    EXPECT_FLOAT_EQ(one->paramValue(300), 1.0f);
    const auto again = one.save();
    std::memcpy(&n, again.data() + 8, 4);
    EXPECT_EQ(std::string(again.data() + 12, static_cast<std::size_t>(n)), "amp2_clean");
    // Moving 300 picks an installed channel, so the kept id gives way to amp0_clean.
    one->setParamValue(300, 0.0);
    const auto moved = one.save();
    std::memcpy(&n, moved.data() + 8, 4);
    EXPECT_EQ(std::string(moved.data() + 12, static_cast<std::size_t>(n)), "amp0_clean");
}

TEST(ProcessorState, OverLongTextsAreWrittenEmpty) {
    Rig rig;
    // 5005 characters, more than the 4096 that the reader accepts for an IR path. Written in full,
    // it would make the whole state unloadable.
    const std::string longPath = "/" + std::string(5000, 'p') + ".wav";
    OlvarenVesh::FileRef ref;
    ref.name = "long.wav";
    rig->setUserIr(0, longPath, &ref);
    const auto bytes = rig.save();
    std::int32_t n;
    std::memcpy(&n, bytes.data() + 8, 4);
    // The first IR path's count comes right after the channel id's characters.
    const std::size_t irAt = 12 + static_cast<std::size_t>(n);
    std::memcpy(&n, bytes.data() + irAt, 4);
    EXPECT_EQ(n, 0);
    Rig back;
    EXPECT_EQ(back.load(bytes), kResultOk) << "the state stays loadable";
}

TEST(ProcessorState, CabCodeOfOneIsFifteen) {
    Rig rig;
    rig.world.log.clear();
    // The top of the range must give the last code, 15, and not run on to 16.
    rig->setParamValue(401, 1.0);
    ASSERT_EQ(rig.p.setup(48000.0, 64), kResultOk);
    EXPECT_EQ(rig.world.cab->code, 15);
}

}  // namespace
