#include "plugin/cab/packs/cab_legacy_migration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/plugin/cab/packs/cab_query_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace vesh::dsp;
using vesh::test::cabWav;

class CabLegacy : public vesh::test::CabQueryTest {};

TEST_F(CabLegacy, ResolvesToAPointThatHasFiles) {
    const CabPack* pack = loadedCabPack(11);
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(pack->legacyGrid.preamps, (std::vector<std::string>{"Clean", "OA30 Clean"}));
    struct Case {
        LegacyCabValues values;
        std::string position;
        double distance, sideways;
        std::string preamp;
    };
    const std::vector<Case> cases = {
        // Cap has nothing at (2, 2); (2, 1), (2, 3) and (3, 2) are one step away:
        // the smaller distance, then the smaller sideways offset wins.
        {{0, 0.5f, 0.5f, 0}, "Cap", 2, 1, "Clean"},
        {{0.5f, 0.5f, 0.5f, 0}, "Edge", 2, 2, "Clean"},
        // "OA30 Clean" has no file at (1, 1) but "Clean" has.
        {{1, 0, 0, 1}, "Top", 1, 1, "Clean"},
        // Neither "Clean" nor "OA30 Clean" minus a prefix: the point's smallest preamp.
        {{1, 1, 1, 0}, "Top", 3, 3, "OA30 Clean"},
        {{1, 1, 1, 1}, "Top", 3, 3, "OA30 Clean"},
        {{-2, NAN, 7, NAN}, "Cap", 2, 3, "Clean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position + " " + std::to_string(c.distance) + " " + std::to_string(c.sideways));
        const LegacyCabSelection l = resolveLegacySelection(*pack, c.values);
        EXPECT_TRUE(l.found);
        EXPECT_EQ(l.position, c.position);
        EXPECT_EQ(l.distance, c.distance);
        EXPECT_EQ(l.sideways, c.sideways);
        EXPECT_EQ(l.preamp, c.preamp);
    }
    EXPECT_FALSE(resolveLegacySelection(*loadedCabPack(4), {0, 0, 0, 0}).found);
}

TEST_F(CabLegacy, MigrationKeepsTheFileTheOldValuesPlayed) {
    const CabPack* main = loadedCabPack(0);
    ASSERT_NE(main, nullptr);
    // Legacy grid of code 0: distances (the offset field) 0, 1, 2; sideways
    // (the distance field) 2, 4; preamps Clean, Crunch, Drive, Lead.
    struct Case {
        int32_t code;
        LegacyCabValues legacy;
        bool migrated;
        std::string plays;  // the single file the new values play, when migrated
    };
    const std::vector<Case> cases = {
        {0, {0, 0.5f, 0, 0}, true, cabWav("Cap", "MK7", "1", "2", "Clean")},
        {0, {0, 1, 1, 0}, true, cabWav("Cap", "MK7", "2", "4", "Clean")},
        {0, {1, 0, 0, 0}, true, cabWav("Cone", "MK7", "0", "2", "Clean")},
        {0, {0, 0, 0, 1}, true, cabWav("Cap", "MK7", "0", "2", "Lead")},
        {0, {0, 0.5f, 0, 1.0f / 3}, true, cabWav("Cap", "R1", "1", "2", "Crunch")},
        // Crunch at offset 0 shares its cell with Drive, which the new values play.
        {0, {0, 0, 0, 1.0f / 3}, false, ""},
        {2, {0, 0, 0, 0}, true, cabWav("Cap", "MK7", "0", "1", "CleanTake")},
        // Named "... Lead.wav", which the pack's template ("...Take") does not match.
        {2, {1, 0, 0, 1}, false, ""},
        {3, {0, 0, 0, 0}, false, ""},
        {4, {0, 0, 0, 0}, false, ""},
        {5, {0, 0, 0, 0}, false, ""},
        {16, {0, 0, 0, 0}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.plays);
        CabSelectorValues values = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        EXPECT_EQ(migrateCabSelection(c.code, c.legacy, values), c.migrated);
        if (!c.migrated) continue;
        const CabPackIndex& index = loadedCabPack(c.code)->index;
        const auto blend = index.blendFor(index.resolve(values));
        ASSERT_EQ(blend.size(), 1u);
        EXPECT_EQ(fs::path(blend[0].path).filename().string(), c.plays);
    }
    // A failed check still leaves the new values written: here Drive's entry.
    CabSelectorValues values = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_FALSE(migrateCabSelection(0, {0, 0, 0, 1.0f / 3}, values));
    const CabSelection s = main->index.resolve(values);
    EXPECT_EQ(main->index.preamps[s.preamp], "Drive");
    EXPECT_EQ(main->index.micTokens[s.mic], "R1");
}

}  // namespace
