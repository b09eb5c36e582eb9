/*
 * Pins how a MIDI map is read from JSON and written back: which elements become mappings, which
 * are kept unread so that saving does not lose them, and which are dropped. Each fixture is
 * parsed, written, parsed and written again, and then a check of its own looks at both the map and
 * the first written form. Later tests call the smaller readers directly, mainly to show what they
 * leave in their output on failure. Numbers are checked for rounding, clamping and range.
 */
#include "plugin/midi/midi_map_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/plugin/midi/midi_test_support.h"

namespace {

using namespace OlvarenVesh;
using namespace vesh::test::midi;
using nlohmann::json;
using Map = OlvarenVesh::midi::Map;

// The second text is pasted right after the mappings array, so it must be empty or start with a
// comma, as in , "version": 0.
json document(const std::string& mappings, const std::string& more = "") {
    return json::parse(R"({"format": "olvarenvesh.midimap", "mappings": )" + mappings + more + "}");
}

// Read, write, and read the written form again: it must describe the same map.
Map readBack(const json& doc, json& written) {
    Map map = parseMidiMap(doc);
    written = midiMapToJson(map);
    // This compares two written forms, so it shows that writing settles after one pass. Something
    // lost in the first parse would go unnoticed here, and the check of each case has to catch
    // that. EXPECT is needed because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(midiMapToJson(parseMidiMap(written)), written) << "written form reads back equal";
    return map;
}

TEST(MidiMapJson, DocumentFixtures) {
    struct Case {
        const char* label;
        json doc;
        std::function<void(const Map&, const json& written)> check;
    };
    // Builds 33 toggles, controllers 0 to 32 with params 100 to 132, one more than the 32 actions
    // a map takes.
    std::string actions33 = "[";
    for (int i = 0; i < 33; ++i)
        actions33 += (i ? "," : "") + std::string(R"({"cc": )") + std::to_string(i) +
                     R"(, "target": "toggle", "param": )" + std::to_string(100 + i) + "}";
    actions33 += "]";

    const Case cases[] = {
        {"format one character off",
         json::parse(R"({"format": "olvarenvesh.midimaq", "version": 3, "mappings": [{"cc": 1, "target": "next"}]})"),
         [](const Map& m, const json&) {
             // A format that differs by one letter gives a default map. The mapping is not read,
             // and version 3 is not taken over either.
             EXPECT_TRUE(m.mappings.empty());
             EXPECT_EQ(m.version, 1);
         }},
        {"not an object", json::array({1, 2}), [](const Map& m, const json&) { EXPECT_TRUE(m.mappings.empty()); }},
        {"version 0", document("[]", R"(, "version": 0)"), [](const Map& m, const json&) { EXPECT_EQ(m.version, 1); }},
        {"version 2000000", document("[]", R"(, "version": 2000000)"),
         [](const Map& m, const json&) { EXPECT_EQ(m.version, 1); }},
        {"version 7 written back", document("[]", R"(, "version": 7.0)"), [](const Map& m, const json& w) {
             // A whole number written as 7.0 counts as an integer and is written as 7. The two
             // rows before show that a version out of range falls back to 1.
             EXPECT_EQ(m.version, 7);
             EXPECT_EQ(w["version"], 7);
         }},
        {"cc and aftertouch: unreadable, kept verbatim after the readable ones",
         document(R"([{"cc": 3, "aftertouch": true, "target": "next", "odd": [1]}, {"cc": 4, "target": "previous"}])"),
         [](const Map& m, const json& w) {
             // An element naming two sources is ambiguous, so it is kept as it was, foreign
             // members included. Unreadable elements are written after the readable ones, which is
             // why controller 4 comes first although it was second.
             ASSERT_EQ(m.unreadable.size(), 1u);
             ASSERT_EQ(w["mappings"].size(), 2u);
             EXPECT_EQ(w["mappings"][0]["target"], "previous");
             EXPECT_EQ(w["mappings"][1], json::parse(R"({"cc": 3, "aftertouch": true, "target": "next", "odd": [1]})"));
         }},
        {"aftertouch false counts as absent; pitchbend alone reads",
         document(R"([{"cc": 3, "aftertouch": false, "target": "next"}, {"pitchbend": true, "channel": 16, "target": "previous"}])"),
         [](const Map& m, const json& w) {
             ASSERT_EQ(m.mappings.size(), 2u);
             EXPECT_EQ(m.mappings[0].source, cc(3));
             // Pitch bend has the source number 129, just above the controllers 0 to 127 and
             // aftertouch at 128. In JSON it is a member of its own.
             EXPECT_EQ(m.mappings[1].source, cc(129, 16));
             EXPECT_EQ(w["mappings"][0].count("aftertouch"), 0u);
             EXPECT_EQ(w["mappings"][1]["pitchbend"], true);
         }},
        {"channel null is any, cc 7.0 reads; 7.5, 128, \"7\" and channel 17 do not",
         document(R"([{"cc": 7.0, "channel": null, "target": "next"}, {"cc": 7.5, "target": "next"},
                      {"cc": 128, "target": "next"}, {"cc": "7", "target": "next"},
                      {"cc": 8, "channel": 17, "target": "next"}, {"target": "next"}, 5, "x"])"),
         [](const Map& m, const json& w) {
             // Of eight elements one reads. Five objects fail, for a fraction, a number above 127,
             // a string, channel 17 and a missing source, and are kept. The bare 5 and "x" are not
             // objects and vanish. Channel 0 in memory means any channel and is left out when
             // written.
             ASSERT_EQ(m.mappings.size(), 1u);
             EXPECT_EQ(m.mappings[0].source, cc(7, 0));
             EXPECT_EQ(m.unreadable.size(), 5u) << "objects are kept, other elements dropped";
             EXPECT_EQ(w["mappings"][0].count("channel"), 0u);
         }},
        {"a repeated source is dropped",
         document(R"([{"cc": 1, "channel": 2, "target": "next"}, {"cc": 1, "channel": 2, "target": "previous"},
                      {"cc": 1, "target": "previous"}])"),
         [](const Map& m, const json& w) {
             // A source is the controller together with its channel. The first entry for a source
             // wins and the second is lost, not kept as unreadable. The third has no channel, so
             // it is a different source.
             ASSERT_EQ(m.mappings.size(), 2u);
             EXPECT_EQ(m.mappings[0].kind, MidiTargetKind::next);
             EXPECT_EQ(m.mappings[1].source, cc(1, 0));
             EXPECT_TRUE(m.unreadable.empty());
             EXPECT_EQ(w["mappings"].size(), 2u);
         }},
        {"a second action 3 takes the smallest free number",
         document(R"([{"cc": 1, "target": "toggle", "param": 9, "action": 3},
                      {"cc": 2, "target": "amp", "id": "a", "action": 3},
                      {"cc": 3, "target": "channel", "id": "c", "action": 1}])"),
         [](const Map& m, const json&) {
             // The first entry keeps 3, so the second needs another number. The third already
             // claims 1, which leaves 2 as the smallest free one. The numbers asked for by later
             // entries must therefore be known before a free one is given out.
             ASSERT_EQ(m.mappings.size(), 3u);
             EXPECT_EQ(m.mappings[0].action, 3);
             EXPECT_EQ(m.mappings[1].action, 2) << "1 is held by a later entry";
             EXPECT_EQ(m.mappings[2].action, 1);
         }},
        {"33 action entries load 32", document(actions33), [](const Map& m, const json& w) {
             // Controllers 0 to 31 get the actions 1 to 32 in order. The last entry finds no free
             // number and is dropped without being kept as unreadable.
             ASSERT_EQ(m.mappings.size(), 32u);
             for (int i = 0; i < 32; ++i) EXPECT_EQ(m.mappings[i].action, i + 1);
             EXPECT_TRUE(m.unreadable.empty());
             EXPECT_EQ(w["mappings"].size(), 32u);
         }},
        {"unknown curve is unreadable; exp alone is curved over 0..1 with a free slot",
         document(R"([{"cc": 1, "target": "param", "param": 4, "curve": "cubic"},
                      {"cc": 2, "target": "param", "param": 5, "curve": "exp"},
                      {"cc": 3, "target": "param", "param": 6, "curve": "log", "proxy": 1}])"),
         [](const Map& m, const json& w) {
             // The unknown curve makes its whole entry unreadable. The other two are curved and
             // need a proxy: the last one holds 1, so the exp entry, which asked for none, gets 2.
             // Its range is written out even though 0 to 1 is the default, because the response is
             // not linear.
             ASSERT_EQ(m.mappings.size(), 2u);
             EXPECT_EQ(m.unreadable.size(), 1u);
             EXPECT_EQ(m.mappings[0].response.min, 0.0);
             EXPECT_EQ(m.mappings[0].response.max, 1.0);
             EXPECT_EQ(m.mappings[0].response.curve, 1);
             EXPECT_EQ(m.mappings[0].proxy, 2) << "1 is held by a later entry";
             EXPECT_EQ(m.mappings[1].proxy, 1);
             EXPECT_EQ(w["mappings"][0]["proxy"], 2);
             EXPECT_EQ(w["mappings"][0]["min"], 0.0);
         }},
        {"min 0, max 1, proxy 5: linear, written without them",
         document(R"([{"cc": 1, "target": "param", "param": 4, "min": 0, "max": 1, "proxy": 5, "shape": 0.8}])"),
         [](const Map& m, const json& w) {
             // A full range without a curve is linear, whatever the shape. The proxy is released
             // and becomes 0. The shape of 0.8 stays in memory but is not written, so it does not
             // survive a save.
             ASSERT_EQ(m.mappings.size(), 1u);
             EXPECT_EQ(m.mappings[0].proxy, 0);
             EXPECT_EQ(m.mappings[0].response.shape, 0.8);
             EXPECT_EQ(w["mappings"][0], json::parse(R"({"cc": 1, "target": "param", "param": 4})"));
         }},
        {"foreign members survive; a toggle keeps its min and proxy",
         document(R"([{"cc": 1, "target": "toggle", "param": 4, "min": 0.3, "proxy": 7, "colour": "red", "name": 5},
                      {"cc": 2, "target": "param", "param": 5, "min": 0.25, "max": 2, "curve": "scurve",
                       "shape": "x", "proxy": 99, "note": {"a": 1}, "name": "Drive"}])"),
         [](const Map& m, const json& w) {
             // For a toggle, min and proxy are foreign members and are carried along unchanged,
             // while a name that is not a string is dropped. For a param they are its own: max 2
             // is clamped to 1, the shape "x" becomes 0.5, and proxy 99 is replaced by the free
             // number 1.
             EXPECT_EQ(m.mappings[0].name, "");
             EXPECT_EQ(w["mappings"][0], json::parse(R"({"cc": 1, "target": "toggle", "param": 4, "action": 1,
                                                        "min": 0.3, "proxy": 7, "colour": "red"})"));
             EXPECT_EQ(w["mappings"][1], json::parse(R"({"cc": 2, "target": "param", "param": 5, "min": 0.25,
                                                        "max": 1.0, "curve": "scurve", "shape": 0.5, "proxy": 1,
                                                        "note": {"a": 1}, "name": "Drive"})"));
         }},
        {"operands are checked per kind",
         document(R"([{"cc": 1, "target": "recall", "slot": 17}, {"cc": 2, "target": "recall", "slot": 16},
                      {"cc": 3, "target": "amp", "id": ""}, {"cc": 4, "target": "param", "param": 2147483648},
                      {"cc": 5, "target": "param", "param": 2147483647}, {"cc": 6, "target": "Next"},
                      {"cc": 7, "target": "param", "param": -1}, {"cc": 8, "target": "channel", "id": "clean"}])"),
         [](const Map& m, const json&) {
             // Slots run from 1 to 16, an id must not be empty, target names are case-sensitive,
             // and a param may be at most 2147483647. Controllers 2, 5 and 8 pass, and the other
             // five are kept as unreadable.
             ASSERT_EQ(m.mappings.size(), 3u);
             EXPECT_EQ(m.mappings[0].slot, 16);
             EXPECT_EQ(m.mappings[1].param, 2147483647u);
             EXPECT_EQ(m.mappings[2].id, "clean");
             EXPECT_EQ(m.unreadable.size(), 5u);
         }},
        {"recall references: later element wins, bad ones vanish",
         document("[]", R"(, "recall": [{"slot": 2, "preset": "a"}, {"slot": 2, "preset": "b"}, {"slot": 17, "preset": "c"},
                                         {"slot": 1, "preset": 3}, 4, {"slot": 16.0, "preset": "factory:Clean/x"}],
                            "extra": true)"),
         [](const Map& m, const json& w) {
             // Slots count from 1 in JSON and from 0 in the array, so slot 2 is recall[1] and slot
             // 16 is recall[15]. Of two entries for one slot the later wins, the opposite of the
             // rule for repeated sources. Unknown members at the top level are not carried over,
             // unlike those inside a mapping.
             EXPECT_EQ(m.recall[1], "b");
             EXPECT_EQ(m.recall[0], "");
             EXPECT_EQ(m.recall[15], "factory:Clean/x");
             EXPECT_EQ(w["recall"], json::parse(R"([{"preset": "b", "slot": 2}, {"preset": "factory:Clean/x", "slot": 16}])"));
             EXPECT_EQ(w.count("extra"), 0u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json written;
        const Map map = readBack(c.doc, written);
        // A failed ASSERT inside the check returns only from that function, so the remaining cases
        // still run.
        c.check(map, written);
    }
}

TEST(MidiMapJson, EmptyMapDocument) {
    // Keys come out sorted, and both lists are written even when they are empty.
    EXPECT_EQ(midiMapToJson(Map{}).dump(),
              R"({"format":"olvarenvesh.midimap","mappings":[],"recall":[],"version":1})");
    Map negative;
    negative.version = -4;
    EXPECT_EQ(midiMapToJson(negative)["version"], 1);
}

TEST(MidiMapJson, ResponseNumbersAreRoundedToMicros) {
    struct Case {
        double in;
        double out;
    };
    // Expected values are written as products because the product, not the nearest decimal, is
    // what rounding yields. Out of range input is clamped: -0.5 gives 0 and 2.0 gives 1. Half a
    // millionth rounds up to one, slightly less rounds down to 0, and 0.9999996 reaches 1.
    const Case cases[] = {{0.1234567, 123457 * 0.000001}, {0.1, 100000 * 0.000001}, {-0.5, 0.0},
                          {2.0, 1000000 * 0.000001}, {0.0000005, 0.000001}, {0.9999996, 1000000 * 0.000001},
                          {0.0000004999, 0.0}};
    for (const auto& c : cases) {
        // Curve 1 keeps the response from being linear, as a linear one would be written without
        // its minimum.
        const json j = midiResponseToJson(MidiResponse{c.in, 0.5, 1, 0.5});
        EXPECT_EQ(j["min"].get<double>(), c.out) << c.in;
    }
    EXPECT_EQ(roundMicro(0.1), 0.09999999999999999);
    EXPECT_EQ(json(roundMicro(0.1234567)).dump(), "0.123457");
    EXPECT_EQ(midiResponseToJson(MidiResponse{0.1, 0.5, 2, 0.5}).dump(),
              R"({"curve":"log","max":0.5,"min":0.09999999999999999,"shape":0.5})");
    // A value that is not a number would pass through plain comparisons, so it is pinned to give
    // 0.
    EXPECT_EQ(midiResponseToJson(MidiResponse{std::nan(""), 0.5, 2, 0.5})["min"], 0.0);
    // Full range and curve 0 are linear, and nothing is written, not even the shape of 0.3.
    EXPECT_TRUE(midiResponseToJson(MidiResponse{0.0, 1.0, 0, 0.3}).empty());
}

TEST(MidiMapJson, MemberReaders) {
    const json v = json::parse(R"({"i": 3.0, "f": 3.5, "big": 1e300, "neg": -2, "u": 4294967296, "s": "3",
                                  "b": true, "n": null, "x": 2.5})");
    struct Case {
        const char* key;
        int low, high;
        bool ok;
        int value;
    };
    // The value -7 shows that a refused member leaves the output alone. 4294967296 is 2 to the
    // power of 32 and would become 0, which is in range, if it were narrowed to 32 bits before the
    // check. 1e300 fits no integer type at all, so the range must be tested before converting.
    const Case cases[] = {{"i", 0, 5, true, 3},      {"i", 4, 5, false, -7},  {"f", 0, 5, false, -7},
                          {"big", 0, 5, false, -7},  {"neg", -2, 0, true, -2}, {"neg", 0, 5, false, -7},
                          {"u", 0, 2147483647, false, -7}, {"s", 0, 5, false, -7}, {"b", 0, 5, false, -7},
                          {"missing", 0, 5, false, -7}};
    for (const auto& c : cases) {
        int out = -7;
        EXPECT_EQ(jsonIntInRange(v, c.key, c.low, c.high, out), c.ok) << c.key;
        EXPECT_EQ(out, c.value) << c.key;
    }
    int out = -7;
    EXPECT_FALSE(jsonIntInRange(json::array({1}), "i", 0, 5, out));
    // Numbers are clamped to 0..1, so 2.5 gives 1 and -2 gives 0. The fallback is used only when
    // there is no number to read.
    EXPECT_EQ(jsonNumberMember(v, "x", 0.3), 1.0);
    EXPECT_EQ(jsonNumberMember(v, "neg", 0.3), 0.0);
    EXPECT_EQ(jsonNumberMember(v, "s", 0.3), 0.3);
    EXPECT_EQ(jsonNumberMember(json(5), "x", 0.3), 0.3);
    EXPECT_TRUE(jsonBoolMember(v, "b"));
    EXPECT_FALSE(jsonBoolMember(v, "i"));
    EXPECT_FALSE(jsonBoolMember(json(true), "b"));
}

TEST(MidiMapJson, FailedPartReadersLeaveTheirOutput) {
    MidiMapping m = amp("kept");
    m.param = 12;
    // Slot 0 is below the first valid slot. The target must be fully checked before anything is
    // copied, or the id and param set above would already be lost.
    EXPECT_FALSE(parseMidiTarget(json::parse(R"({"target": "recall", "slot": 0})"), m));
    EXPECT_EQ(m.id, "kept");
    EXPECT_EQ(m.param, 12u);
    m.name = "n";
    ASSERT_TRUE(parseMidiTarget(json::parse(R"({"target": "recall", "slot": 4})"), m));
    EXPECT_EQ(m.kind, MidiTargetKind::recall);
    EXPECT_EQ(m.id, "") << "target fields start reset";
    // All bits set marks a mapping that has no param, so the 12 from before does not linger beside
    // a recall slot.
    EXPECT_EQ(m.param, 0xFFFFFFFFu);
    EXPECT_EQ(m.name, "n") << "other fields are left";

    MidiResponse r = curved();
    // A curve is given by name in JSON; the number used in memory is refused, and the old response
    // stays.
    EXPECT_FALSE(parseMidiResponse(json::parse(R"({"curve": 1})"), r));
    EXPECT_EQ(r.min, 0.2);
    // Something that is not an object succeeds and resets the response to linear, so only a bad
    // member counts as an error.
    ASSERT_TRUE(parseMidiResponse(json("not an object"), r));
    EXPECT_TRUE(r.isLinear());

    MidiSource s = cc(5, 5);
    // Two sources in one object are refused, and the earlier source stays in place.
    EXPECT_FALSE(parseMidiSource(json::parse(R"({"aftertouch": true, "pitchbend": true})"), s));
    EXPECT_EQ(s, cc(5, 5));
}

TEST(MidiMapJson, NewMappingsWriteOnlyWhatTheyHold) {
    Map map;
    map.assign(cc(1, 3), knob(300), nullptr);
    MidiMapping named = recall(2);
    named.name = "Verse";
    // Source 128 is aftertouch and is written as a member of its own, not as a controller number.
    // Without a channel it listens to any, so none is written.
    map.assign(cc(128), named, nullptr);
    map.recall[1] = "rock/verse.veshpreset";
    // JSON objects compare without regard to the order of their members, but the order in the
    // mappings array counts. The plain knob shows that range, curve, proxy and name are left out
    // when they hold nothing special.
    EXPECT_EQ(midiMapToJson(map), json::parse(R"({"format": "olvarenvesh.midimap", "version": 1,
        "mappings": [{"cc": 1, "channel": 3, "target": "param", "param": 300},
                     {"aftertouch": true, "target": "recall", "slot": 2, "name": "Verse"}],
        "recall": [{"preset": "rock/verse.veshpreset", "slot": 2}]})"));
}

}  // namespace
