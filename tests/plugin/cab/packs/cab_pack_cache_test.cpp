/*
 * Checks that a pack is loaded once per IR folder and code, and what the accessors answer for
 * codes with and without a file pack. The tests compare the pointers from loadedCabPack to tell a
 * cached pack from a new one. They share one folder on disk for the whole process, so a file added
 * by one test is there for later ones unless it is removed.
 */
#include "plugin/cab/packs/cab_pack_cache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "plugin/cab/packs/cab_selection_queries.h"
#include "tests/plugin/cab/packs/cab_query_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace vesh::dsp;
using vesh::test::cabQueryIrFolder;
using vesh::test::cabWav;

class CabPackCache : public vesh::test::CabQueryTest {};

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary);
}

TEST_F(CabPackCache, OnlyFilePackCodesLoadAndEachLoadsOnce) {
    for (int32_t code : {5, 9, 16, -1, 12, 1}) EXPECT_EQ(loadedCabPack(code), nullptr) << code;
    const CabPack* main = loadedCabPack(0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(loadedCabPack(0), main);
    // Code 3 has a manifest, but neither of its files fits the template: the pack loads with an
    // empty index, which differs from null.
    const CabPack* empty = loadedCabPack(3);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->summary.hasLines);
    EXPECT_EQ(empty->summary.fileCount, 0);
    EXPECT_TRUE(empty->index.entries.empty());
}

// A pack is the IR folder's own: another folder with a pack under the same
// code answers with its files, and the first folder's pack is still there.
TEST_F(CabPackCache, EachIrFolderHasItsOwnPacks) {
    const CabPack* main = loadedCabPack(0);
    ASSERT_NE(main, nullptr);
    vesh::test::TempDir other;
    other.write("mic_position/z_main/pack.json", vesh::test::packJsonText(0, "Elsewhere"));
    vesh::test::touchFiles(other, "mic_position/z_main",
                           {cabWav("Back", "MK7", "0", "1", "Clean"), cabWav("Back", "MK7", "0", "2", "Clean")});
    {
        // Both folders use code 0, so a cache keyed by code alone would return main here. The
        // override must end with this block, because the last check asks for the first folder
        // again.
        vesh::test::ScopedEnv elsewhere("VESH_IR_DIR", other.path().string());
        const CabPack* pack = loadedCabPack(0);
        ASSERT_NE(pack, nullptr);
        EXPECT_NE(pack, main);
        EXPECT_EQ(pack->summary.positions, (std::vector<std::string>{"Back"}));
        EXPECT_EQ(pack->summary.fileCount, 2);
    }
    EXPECT_EQ(loadedCabPack(0), main);
}

TEST_F(CabPackCache, WavFilesAddedLaterChangeNothing) {
    // This request must come before the touch calls, as it fixes the pack at one file. Both added
    // names fit the template, so a reload would count 3 files and list Edge.
    const CabPack* late = loadedCabPack(10);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->summary.fileCount, 1);
    touch(cabQueryIrFolder() / "mic_position/e_late" / cabWav("Cap", "M", "1", "1", "Clean"));
    touch(cabQueryIrFolder() / "mic_position/e_late" / cabWav("Edge", "M", "1", "1", "Clean"));
    EXPECT_EQ(loadedCabPack(10), late);
    EXPECT_EQ(late->summary.fileCount, 1);
    EXPECT_EQ(late->summary.positions, (std::vector<std::string>{"Cap"}));
}

TEST_F(CabPackCache, AvailabilityFollowsTheSourceKind) {
    const fs::path synth = cabQueryIrFolder() / "synth" / "modern_4x12.wav";
    // The folder outlives the test, so the file is removed first for a known start; remove does
    // not fail when it is absent.
    fs::remove(synth);
    for (int32_t code : {5, 9, 0}) EXPECT_TRUE(cabSourceAvailable(code)) << code;
    for (int32_t code : {6, 7, 8, 3, 12, 16, -1}) EXPECT_FALSE(cabSourceAvailable(code)) << code;
    touch(synth);
    EXPECT_TRUE(cabSourceAvailable(6));
    EXPECT_FALSE(cabSourceAvailable(7));
    fs::remove(synth);
    EXPECT_FALSE(cabSourceAvailable(6));
}

TEST_F(CabPackCache, SummaryListsTheIndex) {
    const CabPackSummary& s = cabPackFor(0);
    EXPECT_TRUE(s.hasLines);
    // Nine files are written, but R1's Drive and Crunch files at offset 0, distance 2 share one
    // cell through the alias, which leaves 8.
    EXPECT_EQ(s.fileCount, 8);
    EXPECT_EQ(s.positions, (std::vector<std::string>{"Cap", "Cone"}));
    EXPECT_EQ(s.mics, (std::vector<std::string>{"Mark 7", "Ribbon One"}));
    EXPECT_EQ(s.preamps, (std::vector<std::string>{"Clean", "Drive", "Lead"}));
    ASSERT_EQ(s.lines.size(), 4u);
    // Cap, Mark 7, Clean: offsets 0, 1 at 2 in and 0, 2 at 4 in.
    EXPECT_EQ(s.lines[0].position, 0);
    EXPECT_EQ(s.lines[0].mic, 0);
    EXPECT_EQ(s.lines[0].preamp, 0);
    EXPECT_EQ(s.lines[0].offsets, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(s.lines[0].distances, (std::vector<double>{2, 4}));
    // Third after Cap's two Mark 7 lines. Its offset 1 comes from a Crunch file counted under
    // Drive.
    EXPECT_EQ(s.lines[2].mic, 1);
    EXPECT_EQ(s.lines[2].preamp, 1);
    EXPECT_EQ(s.lines[2].offsets, (std::vector<double>{0, 1}));

    // The legacy grid ignores aliases, so Crunch stands beside Drive.
    const LegacyCabGrid& g = cabSelectorGrid(0);
    EXPECT_TRUE(g.hasEntries);
    EXPECT_EQ(g.positions, (std::vector<std::string>{"Cap", "Cone"}));
    EXPECT_EQ(g.distances, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(g.sideways, (std::vector<double>{2, 4}));
    EXPECT_EQ(g.preamps, (std::vector<std::string>{"Clean", "Crunch", "Drive", "Lead"}));
}

// The name with "..." as its offset is skipped by the index, which keeps the other file, but it
// empties the whole legacy grid.
TEST_F(CabPackCache, ADottedLegacyNumberEmptiesOnlyTheLegacyGrid) {
    const CabPackSummary& s = cabPackFor(4);
    EXPECT_TRUE(s.hasLines);
    EXPECT_EQ(s.fileCount, 1);
    const LegacyCabGrid& g = cabSelectorGrid(4);
    EXPECT_FALSE(g.hasEntries);
    EXPECT_TRUE(g.positions.empty());
    EXPECT_TRUE(g.distances.empty());
    EXPECT_TRUE(g.preamps.empty());
}

TEST_F(CabPackCache, CodesWithoutAFilePackShareTheEmptyRecords) {
    // Equal addresses show that one shared empty record is returned, so callers get a valid
    // reference without a null check.
    EXPECT_EQ(&cabPackFor(5), &cabPackFor(16));
    EXPECT_EQ(&cabSelectorGrid(9), &cabSelectorGrid(-1));
    EXPECT_FALSE(cabPackFor(12).hasLines);
    EXPECT_TRUE(cabPackFor(12).lines.empty());
    EXPECT_FALSE(cabSelectorGrid(12).hasEntries);
}

}  // namespace
