/*
 * Checks the translation between selector values and what they select, in both directions. Labels
 * and descriptions go from values to names and inches, while the two knob functions go from
 * tokens, names and inches back to values. The five values stand for position, mic, offset,
 * distance and preamp, in that order. Expected results rest on the shared fixture's code 0, whose
 * entries are Cap/Mark 7/Clean, Cap/Mark 7/Lead, Cap/Ribbon One/Drive and Cone/Mark 7/Clean.
 */
#include "plugin/cab/packs/cab_selection_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/plugin/cab/packs/cab_query_fixture.h"

namespace {

using namespace vesh::dsp;

class CabQueries : public vesh::test::CabQueryTest {};

// Stands for a number that was not given; the matching knob then keeps its value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(CabQueries, LabelsNameTheSelection) {
    // Cap, Mark 7, Clean at offset value 0.75 of 0..2 in.
    const CabSelectorValues values = {0, 0, 0.75f, 0, 0};
    struct Case {
        int32_t code;
        int32_t selector;
        std::string label;
    };
    // Selector 9 is past the last one and answers like the preamp. Codes with no pack, or with an
    // empty one, give "--".
    const std::vector<Case> cases = {
        {0, 0, "Cap"}, {0, 1, "Mark 7"}, {0, 2, "1.50 in"}, {0, 3, "2.00 in"}, {0, 4, "Clean"}, {0, 9, "Clean"},
        {3, 2, "--"},  {5, 0, "--"},     {9, 1, "--"},      {12, 0, "--"},    {16, 0, "--"},  {-1, 0, "--"},
    };
    for (const auto& c : cases) EXPECT_EQ(cabSelectorLabel(c.code, c.selector, values), c.label) << c.code;
    // 0.125 is exact in binary and lies halfway between 0.12 and 0.13; the expected text takes the
    // even digit.
    EXPECT_EQ(inchesLabel(0.125), "0.12 in");
    EXPECT_EQ(inchesLabel(12.0), "12.00 in");
}

TEST_F(CabQueries, DescriptionFollowsResolve) {
    const CabDescription d = describeCabSelection(0, {0, 0, 0.5f, 0.5f, 0});
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(d.position, "Cap");
    EXPECT_EQ(d.mic, "Mark 7");
    EXPECT_EQ(d.preamp, "Clean");
    EXPECT_EQ(d.offset, 1);
    // Half of the range 2 to 4 is 3, where no file lies, so the rows at 2 and 4 are both used and
    // rows is 2.
    EXPECT_EQ(d.distance, 3);
    EXPECT_EQ(d.offsetLow, 0);
    EXPECT_EQ(d.offsetHigh, 2);
    EXPECT_EQ(d.distanceLow, 2);
    EXPECT_EQ(d.distanceHigh, 4);
    EXPECT_EQ(d.rows, 2);
    EXPECT_FALSE(d.fallback);

    // Cone has no Ribbon One: Mark 7 stands in.
    const CabDescription f = describeCabSelection(0, {1, 1, 0, 0, 0});
    ASSERT_TRUE(f.valid);
    EXPECT_EQ(f.position, "Cone");
    EXPECT_EQ(f.mic, "Mark 7");
    EXPECT_EQ(f.rows, 1);
    EXPECT_TRUE(f.fallback);

    for (int32_t code : {3, 5, 12, 16}) EXPECT_FALSE(describeCabSelection(code, {0, 0, 0, 0, 0}).valid) << code;
    const CabDescription none = describeCabSelection(5, {0, 0, 0, 0, 0});
    EXPECT_EQ(none.position, "");
    EXPECT_EQ(none.rows, 0);
}

TEST_F(CabQueries, KnobsForAMicTokenAndPreamp) {
    const CabPackIndex& index = loadedCabPack(0)->index;
    struct Case {
        std::string token, preamp;
        double offset, distance;
        int32_t entry;  // -1: false
    };
    const std::vector<Case> cases = {
        {"mk7", "Clean", 1, 2, 0},
        {"MK7", "Lead", 0, 2, 1},
        {"r1", "Crunch", 1, 2, 2},  // the alias names the entry of its target
        {"R1", "Lead", 0, 2, 2},    // R1 has no Lead: its first entry
        {"R1", "", 0, 2, 2},
        {"C3", "Clean", 0, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token + " " + c.preamp);
        // 9 lies outside the knob range, so a value still at 9 shows that a failed call wrote
        // nothing there.
        CabPresetValues values = {9, 9, 9, 9, 9};
        ASSERT_EQ(cabKnobsForSelection(0, c.token, c.preamp, c.offset, c.distance, values), c.entry >= 0);
        if (c.entry < 0) {
            EXPECT_EQ(values[0], 9);
            continue;
        }
        // Resolving the knobs again closes the round trip. The values are narrowed to float as
        // resolve takes them, hence the tolerance below.
        CabSelectorValues narrowed;
        for (size_t i = 0; i < 5; ++i) narrowed[i] = static_cast<float>(values[i]);
        const CabSelection s = index.resolve(narrowed);
        EXPECT_EQ(s.entry, c.entry);
        EXPECT_NEAR(s.offset, c.offset, 1e-6);
        EXPECT_NEAR(s.distance, c.distance, 1e-6);
    }
    CabPresetValues values{};
    // A code without a pack and a pack without files both fail.
    EXPECT_FALSE(cabKnobsForSelection(5, "MK7", "Clean", 0, 2, values));
    EXPECT_FALSE(cabKnobsForSelection(3, "MK7", "Clean", 0, 2, values));
}

TEST_F(CabQueries, KnobsFromNames) {
    const CabPresetValues start = {0.25, 0.25, 0.25, 0.25, 0.25};
    struct Case {
        std::string position, mic, preamp;
        double offset, distance;
        CabPresetValues values;
        std::vector<std::string> warnings;
    };
    // A mic is found by display name or former token, not by its current token, so "MK7" only
    // warns. Numbers scale over the chosen entry's range: offset 1.5 of 0 to 2 gives 0.75, while
    // offset 1 on Ribbon One, whose range ends at 1, gives 1. Distance 9 is clamped to 1, and an
    // infinite offset is ignored like a missing one. Crunch selects Drive, the middle of three
    // preamps, at 0.5.
    const std::vector<Case> cases = {
        // Ribbon One lists the former token last, so it wins over Mark 7.
        {"", "OLD7", "", kNaN, kNaN, {0.25, 1, 0.25, 0.25, 0.25}, {}},
        {"", "mark 7", "", kNaN, kNaN, {0.25, 0, 0.25, 0.25, 0.25}, {}},
        {"Edge", "", "", kNaN, kNaN, {0.25, 0.25, 0.25, 0.25, 0.25}, {"position 'Edge'"}},
        {"cone", "Nope", "Fuzz", kNaN, kNaN, {1, 0.25, 0.25, 0.25, 0.25}, {"mic 'Nope'", "preamp 'Fuzz'"}},
        {"Cap", "MK7", "Clean", kNaN, 3, {0, 0.25, 0.25, 0.5, 0}, {"mic 'MK7'"}},
        {"Cap", "Mark 7", "clean", 1.5, kNaN, {0, 0, 0.75, 0.25, 0}, {}},
        {"Cap", "Ribbon One", "Crunch", 1, 2, {0, 1, 1, 0, 0.5}, {}},
        {"Cap", "Mark 7", "Clean", std::numeric_limits<double>::infinity(), 9, {0, 0, 0.25, 1, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position + "/" + c.mic + "/" + c.preamp);
        CabPresetValues values = start;
        std::vector<std::string> warnings;
        cabKnobsFromNames(0, c.position, c.mic, c.preamp, c.offset, c.distance, values, &warnings);
        for (size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(values[i], c.values[i]) << i;
        EXPECT_EQ(warnings, c.warnings);
        // The warning list is optional; null must not change the result.
        values = start;
        cabKnobsFromNames(0, c.position, c.mic, c.preamp, c.offset, c.distance, values, nullptr);
        EXPECT_DOUBLE_EQ(values[0], c.values[0]);
    }
    CabPresetValues values = start;
    std::vector<std::string> warnings;
    // Without a pack there is nothing to compare names with, so unknown names neither change the
    // values nor warn.
    cabKnobsFromNames(5, "Edge", "x", "y", 1, 1, values, &warnings);
    EXPECT_EQ(values, start);
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
