/*
 * Exercises the map in memory, with no file or store involved: assigning controllers to targets,
 * shaping a knob's response, removing and looking up. Much of it concerns two pools of 32 numbers,
 * actions for toggles and amps and slots for curved knobs. Assigning and shaping take numbers from
 * the pools, while replacing, removing and going back to linear return them. The number 0 means
 * none, both in a mapping and as the answer of a search for a free one.
 */
#include "plugin/midi/midi_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "plugin/midi/midi_map_json.h"
#include "tests/plugin/midi/midi_test_support.h"

namespace {

using namespace OlvarenVesh;
using namespace vesh::test::midi;
using Map = OlvarenVesh::midi::Map;

// Each operation runs on a copy of its starting map, and comparing the JSON before and after shows
// that a refusal left nothing half done.
TEST(MidiMap, FailuresSayWhyAndLeaveTheMap) {
    // All 32 actions are taken and CC 100 on channel 5 already drives a knob. An assign that
    // dropped the source's old mapping before finding the pool full would lose that knob.
    const Map fullActions = [] {
        Map map = withToggles(32);
        map.assign(cc(100, 5), knob(7), nullptr);  // the source the 33rd action takes
        return map;
    }();
    const Map oneToggle = [] {
        Map map;
        map.assign(cc(1), toggle(9), nullptr);
        return map;
    }();
    struct Case {
        const char* label;
        Map before;
        std::function<bool(Map&, std::string*)> op;
        const char* message;
    };
    // The range cases sit one past the limits: 129 is the highest controller number and 16 the
    // highest channel.
    const Case cases[] = {
        {"number above 129", Map{}, [](Map& m, std::string* e) { return m.assign(cc(130), knob(1), e); },
         "not a MIDI controller number"},
        {"channel above 16", Map{}, [](Map& m, std::string* e) { return m.assign(cc(7, 17), knob(1), e); },
         "not a MIDI controller number"},
        {"33rd action", fullActions, [](Map& m, std::string* e) { return m.assign(cc(100, 5), amp("x"), e); },
         "all 32 MIDI actions are in use -- clear one first"},
        {"response of a recall", oneToggle,
         [](Map& m, std::string* e) { return m.setResponse(recall(1), curved(), e); },
         "only a knob's controller has a range and a curve"},
        {"response without a controller", oneToggle,
         [](Map& m, std::string* e) { return m.setResponse(knob(10), curved(), e); },
         "no MIDI controller assigned -- learn or assign one first"},
        {"response of a toggle", oneToggle,
         [](Map& m, std::string* e) { return m.setResponse(knob(9), curved(), e); },
         "a controller that flips on each press has no range or curve"},
        {"33rd curve", [] {
             // Knob 900 has a controller and is linear, so the lack of a free slot is the one
             // reason left to refuse the curve.
             Map map = withCurvedKnobs(32);
             map.assign(cc(50, 3), knob(900), nullptr);
             return map;
         }(),
         [](Map& m, std::string* e) { return m.setResponse(knob(900), curved(), e); },
         "all 32 MIDI curves are in use -- set one back to linear 0-100 % first"},
    };
    for (const auto& c : cases) {
        Map map = c.before;
        std::string error;
        EXPECT_FALSE(c.op(map, &error)) << c.label;
        EXPECT_EQ(error, c.message) << c.label;
        EXPECT_EQ(midiMapToJson(map), midiMapToJson(c.before)) << c.label << ": map unchanged";
        Map quiet = c.before;
        // The error pointer is optional, so a refusal must also work with null.
        EXPECT_FALSE(c.op(quiet, nullptr)) << c.label << " (no error text)";
    }
}

// Giving a knob a new controller drops the old one but keeps response and curve slot. The new
// mapping goes to the end of the list with the name from the target.
TEST(MidiMap, KnobReassignedInheritsResponseAndSlotAndGoesLast) {
    Map map;
    ASSERT_TRUE(map.assign(cc(10, 1), knob(42), nullptr));
    ASSERT_TRUE(map.assign(cc(20), knob(43), nullptr));
    // Shaping 43 before 42 gives them slots 1 and 2. With slot 1 freed again below, a fresh pick
    // would be 1, so the 2 found at the end must have been carried over.
    ASSERT_TRUE(map.setResponse(knob(43), curved(0.1, 0.9), nullptr));
    ASSERT_TRUE(map.setResponse(knob(42), curved(0.3, 0.6, 2, 0.2), nullptr));
    ASSERT_EQ(map.findBySource(10, 1)->proxy, 2);
    ASSERT_TRUE(map.setResponse(knob(43), MidiResponse{}, nullptr));  // slot 1 is free again
    // Channel 0 stands for every channel, yet CC 7 on channel 0 and CC 7 on channel 1 are separate
    // sources. Assigning the second must not remove the first, and a lookup prefers the exact
    // channel.
    ASSERT_TRUE(map.assign(cc(7, 0), toggle(44), nullptr));

    MidiMapping renamed = knob(42);
    renamed.name = "Gain";
    renamed.response = curved(0.9, 0.95);  // never taken from the target
    renamed.proxy = 9;
    ASSERT_TRUE(map.assign(cc(7, 1), renamed, nullptr));

    ASSERT_EQ(map.mappings.size(), 3u);
    EXPECT_EQ(map.findBySource(10, 1), map.findBySource(10, 0)) << "CC 10 is gone";
    EXPECT_EQ(map.findBySource(10, 1), nullptr);
    const MidiMapping& last = map.mappings.back();
    EXPECT_EQ(last.source, cc(7, 1));
    EXPECT_EQ(last.name, "Gain");
    EXPECT_EQ(last.proxy, 2);
    EXPECT_DOUBLE_EQ(last.response.min, 0.3);
    EXPECT_EQ(last.response.curve, 2);
    EXPECT_TRUE(last.entry.is_null());

    // The channel-0 mapping of the number stays and answers every other channel.
    EXPECT_EQ(map.findBySource(7, 1)->kind, MidiTargetKind::param);
    EXPECT_EQ(map.findBySource(7, 2)->kind, MidiTargetKind::toggle);
    EXPECT_EQ(map.findBySource(7, 0)->kind, MidiTargetKind::toggle);
    EXPECT_EQ(map.findBySource(8, 0), nullptr);
}

// A source drives one target, so giving it to knob 2 removes knob 1's mapping. The curve belonged
// to knob 1 and goes with it, leaving knob 2 linear with slot 0.
TEST(MidiMap, SourceMovesToAnotherTarget) {
    Map map;
    map.assign(cc(5, 3), knob(1), nullptr);
    map.setResponse(knob(1), curved(), nullptr);
    map.assign(cc(5, 3), knob(2), nullptr);
    ASSERT_EQ(map.mappings.size(), 1u);
    EXPECT_EQ(map.mappings[0].param, 2u);
    EXPECT_TRUE(map.mappings[0].response.isLinear()) << "nothing passes on through the source";
    EXPECT_EQ(map.mappings[0].proxy, 0);
}

// A knob and a toggle on one parameter count as the same target, so assigning one removes the
// other. Going from knob to toggle and back loses the curve, because a response passes only from
// knob to knob.
TEST(MidiMap, KnobAndToggleReplaceEachOtherAndCarryNothing) {
    Map map = withToggles(3);  // actions 1..3
    map.remove(toggle(1000));  // frees action 1
    map.assign(cc(20), knob(77), nullptr);
    map.setResponse(knob(77), curved(), nullptr);
    // Curve slots are counted apart from actions: the first curved knob gets slot 1 whatever the
    // toggles hold.
    ASSERT_EQ(map.findBySource(20, 0)->proxy, 1);

    ASSERT_TRUE(map.assign(cc(21), toggle(77), nullptr));
    ASSERT_EQ(map.mappings.size(), 3u);
    EXPECT_EQ(map.mappings.back().action, 1) << "smallest free, not a carried number";
    EXPECT_EQ(map.mappings.back().proxy, 0);
    EXPECT_EQ(map.findBySource(20, 0), nullptr);

    ASSERT_TRUE(map.assign(cc(22), knob(77), nullptr));
    EXPECT_TRUE(map.mappings.back().response.isLinear());
    EXPECT_EQ(map.mappings.back().action, 0);
    // Replacing the toggle gave its action 1 back, while 2 and 3 are still held.
    EXPECT_EQ(map.firstFreeAction(), 1);
}

// With no action free, moving a toggle to another controller works only if it takes over its own
// number.
TEST(MidiMap, ReassignedActionKeepsItsNumberWhenThePoolIsFull) {
    Map map = withToggles(32);
    // Parameter 1009 is the tenth toggle, on CC 9 of channel 1, so it holds action 10.
    const int held = map.findBySource(9, 1)->action;
    ASSERT_TRUE(map.assign(cc(60, 16), toggle(1009), nullptr));
    EXPECT_EQ(map.mappings.back().action, held);
    EXPECT_EQ(map.mappings.size(), 32u);
    EXPECT_EQ(map.firstFreeAction(), 0);
    EXPECT_EQ(map.findByAction(held), &map.mappings.back());
    // Zero marks a mapping without an action, so a search for it must find nothing.
    EXPECT_EQ(map.findByAction(0), nullptr);
    EXPECT_EQ(map.findByAction(-1), nullptr);
}

TEST(MidiMap, SetResponseSanitisesAndManagesTheSlot) {
    Map map;
    map.assign(cc(1), knob(5), nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Limits are clamped to 0 and 1, so 1.5 becomes 1 and -2 becomes 0, and a NaN shape becomes
    // 0.5. A minimum above the maximum is kept as a reversed range.
    ASSERT_TRUE(map.setResponse(knob(5), MidiResponse{1.5, -2.0, 3, nan}, nullptr));
    // This pointer is used across the later setResponse calls, so they must change the mapping in
    // place. An assign could move the entries and leave it dangling.
    const MidiMapping* k = map.findBySource(1, 0);
    EXPECT_EQ(k->response.min, 1.0);
    EXPECT_EQ(k->response.max, 0.0);
    EXPECT_EQ(k->response.shape, 0.5);
    EXPECT_EQ(k->response.curve, 3);
    EXPECT_EQ(k->proxy, 1);
    EXPECT_EQ(map.findByCurveSlot(1), k);

    ASSERT_TRUE(map.setResponse(knob(5), curved(0.4, 0.5), nullptr));
    EXPECT_EQ(k->proxy, 1) << "a knob keeps its slot";

    // A toggle target names the knob's parameter just as well.
    ASSERT_TRUE(map.setResponse(toggle(5), MidiResponse{0.0, 1.0, 0, 0.9}, nullptr));
    // Full range and curve 0 count as linear, so the slot is given back, although the shape of 0.9
    // is kept.
    EXPECT_EQ(k->proxy, 0);
    EXPECT_EQ(k->response.shape, 0.9);
    EXPECT_FALSE(k->hasCurve());
    EXPECT_EQ(map.findByCurveSlot(1), nullptr);
    EXPECT_EQ(map.firstFreeCurveSlot(), 1);

    const double inf = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(map.setResponse(knob(5), MidiResponse{-inf, inf, 1, -inf}, nullptr));
    EXPECT_EQ(k->response.min, 0.0);
    EXPECT_EQ(k->response.max, 1.0);
    // An infinite shape becomes the default 0.5, not the nearest limit 0.
    EXPECT_EQ(k->response.shape, 0.5);
}

TEST(MidiMap, FullCurvePoolLeavesTheKnobLinearInTheCopy) {
    Map map = withCurvedKnobs(32);
    map.assign(cc(50, 3), knob(900), nullptr);
    EXPECT_FALSE(map.setResponse(knob(900), curved(), nullptr));
    EXPECT_TRUE(map.findBySource(50, 3)->response.isLinear());
    // The refused curve had shape 0.7, so 0.5 shows that no part of it was stored.
    EXPECT_EQ(map.findBySource(50, 3)->response.shape, 0.5);

    // The knobs start at 500 with slot 1, so 510 holds slot 11, and knob 900 takes it over next.
    ASSERT_TRUE(map.setResponse(knob(510), MidiResponse{}, nullptr));  // frees slot 11
    ASSERT_TRUE(map.setResponse(knob(900), curved(), nullptr));
    EXPECT_EQ(map.findBySource(50, 3)->proxy, 11);
}

TEST(MidiMap, AssignKeepsWorkingWithoutACurveSlot) {
    Map map = withCurvedKnobs(32);
    // Slot 0 on a curved knob: the file reader makes these when the pool ran out.
    MidiMapping orphan = knob(901);
    orphan.source = cc(70, 4);
    orphan.response = curved();
    // Added directly, because setResponse refuses a curve when the pool is full and so could not
    // produce this state.
    map.mappings.push_back(orphan);

    // Unlike setResponse, assign does not fail for want of a slot. The knob keeps its curve with
    // slot 0 and drives its own parameter, 901, until a slot is free.
    ASSERT_TRUE(map.assign(cc(71, 4), knob(901), nullptr));
    EXPECT_TRUE(map.mappings.back().hasCurve());
    EXPECT_EQ(map.mappings.back().proxy, 0);
    EXPECT_EQ(map.mappings.back().hostParam(), 901u);

    // Knob 505 is the sixth curved knob, so this frees slot 6.
    map.remove(knob(505));
    ASSERT_TRUE(map.assign(cc(72, 4), knob(901), nullptr));
    EXPECT_EQ(map.mappings.back().proxy, 6) << "a freed slot is taken on the next assignment";
}

// Repeating an assignment builds the mapping anew: the name comes from the new target, here empty,
// and the stored JSON entry with its extra key is dropped. The action stays 2, as the toggle holds
// 1.
TEST(MidiMap, SameSourceSameTargetRecreatesWithNewName) {
    Map map;
    MidiMapping named = amp("lead");
    named.name = "Lead";
    map.assign(cc(3), toggle(1), nullptr);
    map.assign(cc(4), named, nullptr);
    map.mappings.back().entry = {{"colour", "red"}};
    ASSERT_TRUE(map.assign(cc(4), amp("lead"), nullptr));
    ASSERT_EQ(map.mappings.size(), 2u);
    EXPECT_EQ(map.mappings.back().name, "");
    EXPECT_EQ(map.mappings.back().action, 2);
    EXPECT_TRUE(map.mappings.back().entry.is_null());
}

TEST(MidiMap, RemoveTakesEveryMappingOfTheTarget) {
    Map map;
    map.assign(cc(1), knob(5), nullptr);
    map.assign(cc(2), recall(3), nullptr);
    // Two file entries may share a target; both go.
    MidiMapping second = toggle(5);
    second.source = cc(3);
    second.action = 4;
    // Pushed by hand, since assign would replace the knob on parameter 5 instead of adding beside
    // it.
    map.mappings.push_back(second);
    map.assign(cc(9), target(MidiTargetKind::next), nullptr);

    // The knob target also matches the toggle on parameter 5, so both go and the other two keep
    // their order. A second remove finds nothing and returns false.
    EXPECT_TRUE(map.remove(knob(5)));
    ASSERT_EQ(map.mappings.size(), 2u);
    EXPECT_EQ(map.mappings[0].kind, MidiTargetKind::recall);
    EXPECT_EQ(map.mappings[1].kind, MidiTargetKind::next);
    EXPECT_FALSE(map.remove(knob(5)));
    EXPECT_TRUE(map.remove(target(MidiTargetKind::next)));
}

}  // namespace
