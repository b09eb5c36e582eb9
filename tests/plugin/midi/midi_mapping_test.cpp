/*
 * Checks what a single mapping answers about itself, without a map around it: which host parameter
 * it drives, how its source reads as text, whether its response is linear and whether two mappings
 * share a target. The tables concentrate on the edges of the ranges and on values outside them,
 * where the code must give a fixed fallback.
 */
#include "plugin/midi/midi_mapping.h"

#include <gtest/gtest.h>

#include "tests/plugin/midi/midi_test_support.h"

namespace {

using namespace OlvarenVesh;
using namespace vesh::test::midi;

// Numbers count from 1, so recall slot n gives 1999 + n, action n gives 2019 + n and curve slot n
// gives 2059 + n. Curve slot 5 is thus 2064 and action 7 is 2026. A mapping with nothing to drive
// gives 0xFFFFFFFF.
TEST(MidiMapping, HostParamPerKind) {
    // Takes the mapping by value and returns the changed copy, so a table row can set fields that
    // the builders leave out.
    auto with = [](MidiMapping m, auto change) {
        change(m);
        return m;
    };
    struct Case {
        const char* label;
        MidiMapping mapping;
        uint32_t expected;
    };
    const Case cases[] = {
        {"linear knob drives its own parameter", knob(42), 42},
        {"curved knob with slot 5 drives curve proxy 5",
         with(knob(42), [](MidiMapping& m) { m.response = curved(); m.proxy = 5; }), 2064},
        {"curved knob slot 32", with(knob(42), [](MidiMapping& m) { m.response = curved(); m.proxy = 32; }),
         2091},
        {"curved knob without a slot drives its own id",
         with(knob(42), [](MidiMapping& m) { m.response = curved(); }), 42},
        {"linear knob ignores a stray proxy", with(knob(42), [](MidiMapping& m) { m.proxy = 3; }), 42},
        {"recall slot 1", recall(1), 2000},
        {"recall slot 16", recall(16), 2015},
        {"recall slot 0 is no parameter", recall(0), 0xFFFFFFFFu},
        {"recall slot 17 is no parameter", recall(17), 0xFFFFFFFFu},
        {"next", target(MidiTargetKind::next), 2016},
        {"previous", target(MidiTargetKind::previous), 2017},
        {"toggle action 1", with(toggle(3), [](MidiMapping& m) { m.action = 1; }), 2020},
        {"amp action 32", with(amp("a"), [](MidiMapping& m) { m.action = 32; }), 2051},
        {"channel action 7", with(target(MidiTargetKind::channel, 0, 0, "c"), [](MidiMapping& m) { m.action = 7; }),
         2026},
        {"toggle without action", toggle(3), 0xFFFFFFFFu},
        {"unknown kind with action", with(target(static_cast<MidiTargetKind>(9)), [](MidiMapping& m) { m.action = 2; }),
         2021},
    };
    for (const auto& c : cases) EXPECT_EQ(c.mapping.hostParam(), c.expected) << c.label;
    // This function counts from 0 while a mapping's slot counts from 1: slot 5 is index 4, or
    // 2064.
    EXPECT_EQ(midiCurveProxyId(0), 2060u);
    EXPECT_EQ(midiCurveProxyId(31), 2091u);
}

TEST(MidiMapping, SourceTextAndValidity) {
    // The two escaped bytes are the middle dot in UTF-8. The blank after them ends the escape;
    // without it the c of "ch" would be read as another hex digit. Channel 0 is left out of the
    // text, as in the next line.
    EXPECT_EQ(midiSourceText(cc(7, 2)), "CC 7 \xC2\xB7 ch 2");
    EXPECT_EQ(midiSourceText(cc(129)), "Pitch Bend");
    EXPECT_EQ(midiSourceText(cc(128, 16)), "Aftertouch \xC2\xB7 ch 16");
    EXPECT_EQ(midiSourceText(cc(0)), "CC 0");

    struct Case {
        MidiSource source;
        bool valid;
    };
    // Both ends of each range and the values just past them: numbers run from 0 to 129, channels
    // from 0 to 16.
    const Case cases[] = {{cc(0, 0), true},   {cc(129, 16), true}, {cc(130, 0), false},
                          {cc(-1, 0), false}, {cc(7, 17), false},  {cc(7, -1), false}};
    for (const auto& c : cases)
        EXPECT_EQ(isValidMidiSource(c.source), c.valid) << c.source.number << "/" << c.source.channel;
}

TEST(MidiMapping, NamesOfKindsAndCurves) {
    const char* kinds[] = {"param", "toggle", "recall", "next", "previous", "channel", "amp"};
    // The cast ties each name to the numeric value of its kind, so reordering the enumerators
    // fails here. Values outside the list read as param.
    for (int k = 0; k < 7; ++k) EXPECT_STREQ(midiTargetKindName(static_cast<MidiTargetKind>(k)), kinds[k]);
    EXPECT_STREQ(midiTargetKindName(static_cast<MidiTargetKind>(7)), "param");
    EXPECT_STREQ(midiTargetKindName(static_cast<MidiTargetKind>(-1)), "param");

    const char* curves[] = {"linear", "exp", "log", "scurve"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_STREQ(midiCurveName(c), curves[c]);
        int32_t parsed = -5;
        EXPECT_TRUE(parseMidiCurveName(curves[c], parsed));
        EXPECT_EQ(parsed, c);
    }
    EXPECT_STREQ(midiCurveName(4), "linear");
    // Names must match exactly: another case, a trailing blank or extra letters are refused. The
    // start value -5 is no curve, so it shows that a failed parse leaves the output alone.
    for (const char* bad : {"Exp", "exp ", "", "s-curve", "linearx"}) {
        int32_t parsed = -5;
        EXPECT_FALSE(parseMidiCurveName(bad, parsed)) << bad;
        EXPECT_EQ(parsed, -5) << bad;
    }
}

// Shape has no effect on a straight line, so it does not count. A range that is reversed or
// slightly short of full does, even with curve 0.
TEST(MidiMapping, LinearIgnoresShapeOnly) {
    EXPECT_TRUE((MidiResponse{0.0, 1.0, 0, 0.9}).isLinear());
    EXPECT_FALSE((MidiResponse{0.0, 1.0, 2, 0.5}).isLinear());
    EXPECT_FALSE((MidiResponse{0.0, 0.999, 0, 0.5}).isLinear());
    EXPECT_FALSE((MidiResponse{1.0, 0.0, 0, 0.5}).isLinear());
    MidiMapping t = toggle(1);
    t.response = curved();
    EXPECT_FALSE(t.hasCurve()) << "only knobs are curved";
}

// sameTarget ignores whether a parameter is driven by a knob or a toggle, while targetEquals also
// wants the same kind. Equal numbers or ids under otherwise different kinds do not match.
TEST(MidiMapping, TargetRelations) {
    struct Case {
        const char* label;
        MidiMapping a, b;
        bool same, equal;
    };
    const Case cases[] = {
        {"knob and toggle on one parameter", knob(5), toggle(5), true, false},
        {"two knobs on one parameter", knob(5), knob(5), true, true},
        {"knobs on two parameters", knob(5), knob(6), false, false},
        {"recall slots", recall(2), recall(2), true, true},
        {"other recall slot", recall(2), recall(3), false, false},
        {"two next", target(MidiTargetKind::next), target(MidiTargetKind::next), true, true},
        {"next and previous", target(MidiTargetKind::next), target(MidiTargetKind::previous), false, false},
        {"amp ids byte for byte", amp("Crunch"), amp("crunch"), false, false},
        {"amp and channel with one id", amp("x"), target(MidiTargetKind::channel, 0, 0, "x"), false, false},
        {"knob and recall", knob(2), recall(2), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.sameTarget(c.b), c.same) << c.label;
        // Asked the other way round too, because the answer must not depend on which mapping is
        // asked.
        EXPECT_EQ(c.b.sameTarget(c.a), c.same) << c.label;
        EXPECT_EQ(c.a.targetEquals(c.b), c.equal) << c.label;
    }
}

}  // namespace
