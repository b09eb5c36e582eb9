/*
 * Checks the store behind the processor's parameters. Sparse parameter ids are mapped to a dense
 * index, values are clamped on their way in, and a dirty flag tells the reader that something has
 * to be recomputed. The last test covers the helpers that turn a normalised value into an amp
 * channel or a switch position.
 */
#include "plugin/processor/param_table.h"

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

namespace {

using OlvarenVesh::paramIndex;
using OlvarenVesh::ParamTable;

TEST(ParamTable, IndexMap) {
    struct Case {
        int id;
        int index;
    };
    // Index order is not id order: 400 has index 14 but 310 has 93. Effect groups start 16 ids
    // apart and use nine of them, so 1008 is 29, 1009 to 1015 have no slot and 1016 is 30. The
    // groups from 500 follow the same pattern: 612 is 130 + 7 * 9 = 193.
    const Case cases[] = {
        {200, 0},   {203, 3},   {300, 4},    {309, 13},   {400, 14},  {405, 19},  {900, 20},  {1000, 21},
        {1008, 29}, {1016, 30}, {1120, 92},  {1128, -1},  {1009, -1}, {1015, -1}, {310, 93},  {317, 100},
        {406, 101}, {421, 116}, {318, 117},  {326, 125},  {422, 126}, {424, 128}, {327, 129}, {500, 130},
        {612, 193}, {620, 201}, {627, -1},   {628, -1},   {509, -1},  {425, 202}, {426, 203}, {2000, -1},
        {102, -1},  {199, -1},  {328, -1},   {427, -1},   {999, -1},  {-1, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(paramIndex(c.id), c.index) << c.id;

    // Every slot belongs to exactly one id.
    std::set<int> seen;
    for (int id = 0; id < 3000; ++id) {
        const int index = paramIndex(id);
        if (index < 0) continue;
        EXPECT_LT(index, OlvarenVesh::kParamTableSize) << id;
        EXPECT_TRUE(seen.insert(index).second) << id;
    }
    // Distinct indices below the table size, as many as the table is long, leave no slot without
    // an id.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(OlvarenVesh::kParamTableSize));
}

TEST(ParamTable, SetClampsAndRefusesUnknownIds) {
    ParamTable table;
    struct Case {
        int id;
        double value;
        bool stored;
        float expected;
    };
    // NaN needs its own rule because it fails both comparisons of an ordinary clamp; it is
    // accepted and stored as 0. An unknown id is refused and reads as 0.
    const Case cases[] = {
        {300, 1.7, true, 1.0f},
        {2050, 0.3, false, 0.0f},
        {202, -0.1, true, 0.0f},
        {203, std::numeric_limits<double>::quiet_NaN(), true, 0.0f},
        {900, 0.25, true, 0.25f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.set(c.id, c.value), c.stored) << c.id;
        EXPECT_EQ(table.value(c.id), c.expected) << c.id;
    }
}

TEST(ParamTable, DefaultsAndDirtyFlag) {
    ParamTable table;
    EXPECT_FALSE(table.takeDirty());
    table.setDefaults();
    // Taking the flag also clears it, so the second call finds nothing new.
    EXPECT_TRUE(table.takeDirty());
    EXPECT_FALSE(table.takeDirty());
    struct Case {
        int id;
        float value;
    };
    const Case cases[] = {
        {200, 0.5f},  {201, 0.0f},  {202, 0.375f}, {203, 0.5f},  {300, 0.0f}, {302, 0.5f},  {313, 0.5f},
        {314, 0.0f},  {400, 1.0f},  {401, 0.2f},   {406, 1.0f},  {409, 0.2f}, {410, 1.0f},  {411, 0.0f},
        {412, 0.0f},  {413, 0.0f},  {426, 0.0f},   {414, 1.0f},  {418, 0.35f}, {419, 0.3f}, {420, 0.08f},
        {324, 1.0f},  {325, 0.5f},  {326, 0.0f},   {423, 1.0f},  {424, 1.0f}, {327, 0.0f},  {501, 0.5f},
        {505, 1.0f},  {617, 1.0f},  {620, 0.5f},   {900, 0.5f},  {1002, 1.0f}, {1003, 0.5f}, {1114, 1.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(table.value(c.id), c.value) << c.id;
    // The same switch in the eight groups: 505, 521 and so on up to 617.
    for (int s = 0; s < 8; ++s) EXPECT_EQ(table.value(505 + 16 * s), 1.0f) << s;
}

TEST(ParamTable, AmpChannelAndSwitchPositions) {
    // 1.0 means index 31, which is held at the last of five channels, 4. No channels give -1, and
    // more than 32 cannot be reached.
    EXPECT_EQ(OlvarenVesh::ampChannelFromValue(1.0f, 5), 4);
    EXPECT_EQ(OlvarenVesh::ampChannelFromValue(3.0f / 31.0f, 5), 3);
    EXPECT_EQ(OlvarenVesh::ampChannelFromValue(1.0f, 0), -1);
    EXPECT_EQ(OlvarenVesh::ampChannelFromValue(1.0f, 40), 31);
    // index/31, as the controller writes it, maps back to the index.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(OlvarenVesh::ampChannelFromValue(i / 31.0f, 32), i) << i;
    struct Case {
        float value;
        int option;
    };
    // The range is split into quarters with the lower edge included: 0.25 is already position 1.
    // 1.0 would be position 4 and is held at 3.
    const Case cases[] = {{0.999f, 3}, {0.25f, 1}, {0.2499f, 0}, {1.0f, 3}, {-1.0f, 0}};
    for (const auto& c : cases) EXPECT_EQ(OlvarenVesh::switchOptionFromValue(c.value), c.option) << c.value;
}

}  // namespace
