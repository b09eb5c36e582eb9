/*
 * Checks how WAV file names become a pack index: names are matched against the manifest's
 * template, then grouped into entries by position, mic and preamp, with a row per distance and a
 * file per offset. Most tests write empty files into a temporary folder and index it through
 * indexOfNames, since the names carry the data under test. Mic lists and preamp aliases are passed
 * in to show how they change tokens, display names and which file holds a cell. Indices stored in
 * an entry point into the index's sorted name lists, so the expected numbers depend on that order.
 */
#include "plugin/cab/packs/cab_pack_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/cab/packs/cab_mics.h"
#include "tests/plugin/cab/packs/cab_pack_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace vesh::dsp;
using vesh::test::indexOfNames;
using vesh::test::manifestWith;
using vesh::test::TempDir;
using vesh::test::touchFiles;

// Names of the default template; the speaker only decides the listing order.
std::string wav(const std::string& speaker, const std::string& position, const std::string& mic,
                const std::string& offset, const std::string& distance, const std::string& preamp) {
    // Cab and size are fixed, so ("A", "Cap", "M", "0", "1", "Clean") gives "A Cap Closed 4x12 M
    // 0in 1in Clean.wav".
    return speaker + " " + position + " Closed 4x12 " + mic + " " + offset + "in " + distance + "in " + preamp +
           ".wav";
}

TEST(CabPackIndex, MatchWavNameFillsTheFields) {
    CabPackIndex index;
    // Matching needs just the compiled manifest; no folder has to be indexed first.
    index.manifest = manifestWith();
    WavNameFields f;
    // The number is read up to its second dot, so 1.2.3 gives 1.2. The literal "in" and the
    // extension match in either case, and the double space inside the preamp is kept.
    ASSERT_TRUE(index.matchWavName("G12 Cap Closed 4x12 MK7 1.2.3IN 4in Clean  Boost.WAV", f));
    EXPECT_EQ(f.position, "Cap");
    EXPECT_EQ(f.mic, "MK7");
    EXPECT_EQ(f.preamp, "Clean  Boost");
    EXPECT_EQ(f.offset, 1.2);
    EXPECT_EQ(f.distance, 4);
    EXPECT_EQ(f.other, (std::map<std::string, std::string>{{"speaker", "G12"}, {"cab", "Closed"}, {"size", "4x12"}}));
    // Dots without a digit pass for no number, so the whole name is refused.
    EXPECT_FALSE(index.matchWavName("G12 Cap Closed 4x12 MK7 ..in 4in Clean.wav", f));
    EXPECT_FALSE(index.matchWavName("G12 Cap Closed 4x12 MK7 1in 4in Clean.wav.txt", f));
    // This name fits the template, so the refusal comes from the manifest's error alone.
    index.manifest.error = "broken";
    EXPECT_FALSE(index.matchWavName("G12 Cap Closed 4x12 MK7 1in 4in Clean.wav", f));
}

// Without a mic list the first listed spelling becomes the token; a listed mic imposes its own
// spelling, here Mk7 over both MK7 and mk7.
TEST(CabPackIndex, MicTokensDifferingInCaseShareOneMic) {
    struct Case {
        std::vector<std::string> names;
        std::vector<CabMicInfo> root;
        std::string token;
        std::string name;
    };
    const std::vector<Case> cases = {
        {{wav("A", "Cap", "MK7", "0", "1", "Clean"), wav("B", "Cap", "mk7", "0", "2", "Clean")}, {}, "MK7", "Mic A"},
        {{wav("A", "Cap", "mk7", "0", "1", "Clean"), wav("B", "Cap", "MK7", "0", "2", "Clean")}, {}, "mk7", "Mic A"},
        {{wav("A", "Cap", "MK7", "0", "1", "Clean"), wav("B", "Cap", "mk7", "0", "2", "Clean")},
         {{"Mk7", "Mark 7", "dynamic", "", {"M7"}}}, "Mk7", "Mark 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        const auto index = indexOfNames(c.names, manifestWith(), c.root);
        EXPECT_EQ(index.micTokens, (std::vector<std::string>{c.token}));
        EXPECT_EQ(index.micNames, (std::vector<std::string>{c.name}));
        ASSERT_EQ(index.entries.size(), 1u);
        // The two files differ in distance, so they form two rows of one entry instead of two
        // entries split by mic spelling.
        EXPECT_EQ(index.entries[0].rows.size(), 2u);
    }
    const auto listed = indexOfNames(cases[2].names, manifestWith(), cases[2].root);
    EXPECT_EQ(listed.micTypes, (std::vector<std::string>{"dynamic"}));
    EXPECT_EQ(listed.micFormerTokens, (std::vector<std::vector<std::string>>{{"M7"}}));
}

// Unlike mic tokens, positions keep their case apart. Upper case sorts first in byte order, so
// entry 0 is Cap, from the file of speaker B.
TEST(CabPackIndex, PositionsCompareExactly) {
    const auto index = indexOfNames({wav("A", "cap", "M", "0", "1", "Clean"), wav("B", "Cap", "M", "0", "1", "Clean")});
    EXPECT_EQ(index.positions, (std::vector<std::string>{"Cap", "cap"}));
    ASSERT_EQ(index.entries.size(), 2u);
    EXPECT_EQ(index.entries[0].position, 0);
    EXPECT_EQ(index.entries[0].rows[0].files[0].substr(index.entries[0].rows[0].files[0].rfind('/') + 1),
              wav("B", "Cap", "M", "0", "1", "Clean"));
}

// Name of the file in the index's single cell. The early return keeps a failed expectation from
// reading an entry that does not exist; the empty string then fails the caller's comparison.
std::string onlyFileName(const CabPackIndex& index) {
    EXPECT_EQ(index.fileCount, 1);
    if (index.entries.size() != 1) return "";
    return fs::path(index.entries[0].rows[0].files[0]).filename().string();
}

TEST(CabPackIndex, OneCellPerNumberAndCanonicalNamesWin) {
    // Each case puts two files in one cell; holder is the name that must remain. Speaker A is
    // listed before speaker B.
    struct Case {
        std::vector<std::string> names;
        std::map<std::string, std::string> aliases;
        std::string holder;
    };
    const std::vector<Case> cases = {
        // 1.0 and 1 are one offset; the last listed holds the cell.
        {{wav("A", "Cap", "M", "1.0", "1", "Clean"), wav("B", "Cap", "M", "1", "1", "Clean")}, {},
         wav("B", "Cap", "M", "1", "1", "Clean")},
        {{wav("A", "Cap", "M", "1", "1", "Clean"), wav("B", "Cap", "M", "1.0", "1", "Clean")}, {},
         wav("B", "Cap", "M", "1.0", "1", "Clean")},
        // The canonically named file holds its cell in either order.
        {{wav("A", "Cap", "M", "0", "1", "Crunch"), wav("B", "Cap", "M", "0", "1", "Drive")}, {{"Crunch", "Drive"}},
         wav("B", "Cap", "M", "0", "1", "Drive")},
        {{wav("A", "Cap", "M", "0", "1", "Drive"), wav("B", "Cap", "M", "0", "1", "Crunch")}, {{"Crunch", "Drive"}},
         wav("A", "Cap", "M", "0", "1", "Drive")},
        // Among aliased names the first listed holds it.
        {{wav("A", "Cap", "M", "0", "1", "Crunch"), wav("B", "Cap", "M", "0", "1", "Dirt")},
         {{"Crunch", "Drive"}, {"Dirt", "Drive"}}, wav("A", "Cap", "M", "0", "1", "Crunch")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        const auto index = indexOfNames(c.names, manifestWith(kDefaultCabFileName, c.aliases));
        EXPECT_EQ(onlyFileName(index), c.holder);
        // An alias is folded into its target, so two spellings still leave one preamp.
        EXPECT_EQ(index.preamps.size(), 1u);
    }
}

TEST(CabPackIndex, UnlistedMicsGetDefaultNamesInByteOrder) {
    std::vector<std::string> names;
    // Counting from 100 gives every token three digits, so byte order equals number order: T100
    // comes first and T129 last.
    for (int i = 29; i >= 0; --i) names.push_back(wav("S", "Cap", "T" + std::to_string(100 + i), "0", "1", "Clean"));
    const auto index = indexOfNames(names);
    ASSERT_EQ(index.micNames.size(), 30u);
    EXPECT_EQ(index.micTokens.front(), "T100");
    EXPECT_EQ(index.micNames[0], "Mic A");
    EXPECT_EQ(index.micNames[25], "Mic Z");
    // Letters run out after 26 mics, and the next round adds a number: index 26 is A2, 29 is D2
    // and 52, two full rounds on, is A3.
    EXPECT_EQ(index.micNames[26], "Mic A2");
    EXPECT_EQ(index.micNames[29], "Mic D2");
    EXPECT_EQ(index.entries[29].mic, 29);
    EXPECT_EQ(defaultMicName(52), "Mic A3");

    // A listed mic named like a default name takes that name away, used or not.
    const auto taken = indexOfNames({names[0], names[1], names[2]}, manifestWith(), {{"X", "mic b", "", "", {}}});
    // The three files carry T129, T128 and T127. Sorted, T127 takes Mic A, T128 skips the taken
    // Mic B for Mic C, and T129 gets Mic D.
    EXPECT_EQ(taken.micNames, (std::vector<std::string>{"Mic A", "Mic C", "Mic D"}));
}

// A pack mic whose token matches a root mic, ignoring case, replaces it in place; other pack mics
// are appended.
TEST(CabPackIndex, PackMicsOverwriteRootMicsByToken) {
    const std::vector<CabMicInfo> root = {{"MK7", "Mark 7", "dynamic", "", {}}, {"R1", "Ribbon", "", "", {}}};
    const auto merged = mergeCabMicLists(root, {{"mk7", "Pack Mark", "", "low", {"old"}}, {"C3", "Cond", "", "", {}}});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].token, "mk7");
    EXPECT_EQ(merged[0].name, "Pack Mark");
    // The whole record is replaced, so an empty field in the pack's mic clears the root's
    // "dynamic" instead of inheriting it.
    EXPECT_EQ(merged[0].type, "");
    EXPECT_EQ(merged[2].token, "C3");
    EXPECT_EQ(findMicByToken(merged, "MK7"), 0);
    EXPECT_EQ(findMicByToken(merged, "none"), -1);

    // Listed mics come first in list order, then the unlisted ones.
    auto manifest = manifestWith();
    manifest.mics = {{"C3", "Cond", "condenser", "", {}}};
    const auto index = indexOfNames({wav("A", "Cap", "ZZ", "0", "1", "Clean"), wav("B", "Cap", "c3", "0", "1", "Clean"),
                                     wav("C", "Cap", "MK7", "0", "1", "Clean")},
                                    manifest, root);
    // The merged list is MK7, R1, C3. R1 has no file and drops out, the file's c3 takes the listed
    // spelling, and the unlisted ZZ follows.
    EXPECT_EQ(index.micTokens, (std::vector<std::string>{"MK7", "C3", "ZZ"}));
    EXPECT_EQ(index.micNames, (std::vector<std::string>{"Mark 7", "Cond", "Mic A"}));
    EXPECT_EQ(index.micTypes, (std::vector<std::string>{"dynamic", "condenser", ""}));
}

TEST(CabPackIndex, RowsAndOffsetRange) {
    const auto index = indexOfNames({wav("S", "Cap", "M", "2", "1", "Clean"), wav("S", "Cap", "M", "0", "1", "Clean"),
                                     wav("S", "Cap", "M", "1", "1", "Clean"), wav("S", "Cap", "M", "3", "2", "Clean"),
                                     wav("S", "Cap", "M", "0", "2", "Clean"), wav("S", "Cap", "M", "...", "2", "Clean"),
                                     "notes.txt", wav("S", "Cap", "M", "0", "1", "Clean") + ".bak"});
    // Eight names are written; the dotted offset, the text file and the .bak file are not counted.
    EXPECT_EQ(index.fileCount, 5);
    ASSERT_EQ(index.entries.size(), 1u);
    const auto& e = index.entries[0];
    // The range spans all rows of the entry: row 0 ends at offset 2, but row 1 reaches 3.
    EXPECT_EQ(e.offsetLow, 0);
    EXPECT_EQ(e.offsetHigh, 3);
    ASSERT_EQ(e.rows.size(), 2u);
    EXPECT_EQ(e.rows[0].distance, 1);
    EXPECT_EQ(e.rows[0].offsets, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(e.rows[1].offsets, (std::vector<double>{0, 3}));
    // files runs parallel to offsets, so index 1 is the file at offset 3.
    EXPECT_EQ(fs::path(e.rows[1].files[1]).filename(), wav("S", "Cap", "M", "3", "2", "Clean"));
    EXPECT_TRUE(fs::path(e.rows[1].files[1]).is_absolute());
}

TEST(CabPackIndex, EntriesSortByPositionMicAndPreamp) {
    const auto index = indexOfNames({wav("S", "Edge", "B", "0", "1", "Lead"), wav("S", "Cap", "B", "0", "1", "Clean"),
                                     wav("S", "Edge", "A", "0", "1", "Clean"), wav("S", "Cap", "A", "0", "1", "Lead"),
                                     wav("S", "Edge", "A", "0", "1", "Lead")});
    std::vector<std::tuple<int, int, int>> order;
    for (const auto& e : index.entries) order.emplace_back(e.position, e.mic, e.preamp);
    // Position outranks mic and mic outranks preamp: Cap/A/Lead (0, 0, 1) comes before Cap/B/Clean
    // (0, 1, 0) although Clean sorts before Lead.
    EXPECT_EQ(order, (std::vector<std::tuple<int, int, int>>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}}));
    EXPECT_EQ(index.preamps, (std::vector<std::string>{"Clean", "Lead"}));
}

TEST(CabPackIndex, EmptyForABrokenManifestOrAMissingFolder) {
    auto broken = manifestWith("{position}");
    ASSERT_FALSE(broken.error.empty());
    const auto none = indexOfNames({wav("S", "Cap", "M", "0", "1", "Clean")}, broken);
    EXPECT_TRUE(none.entries.empty());
    // The error travels with the empty index, so a caller can still report why it has no entries.
    EXPECT_EQ(none.manifest.error, broken.error);

    TempDir dir;
    CabPackIndex index;
    // A stale count shows that indexing resets the index even when the folder is missing.
    index.fileCount = 9;
    EXPECT_EQ(indexCabPack(index, dir / "missing", manifestWith(), {}), 0);
    EXPECT_TRUE(index.entries.empty());
    EXPECT_TRUE(index.positions.empty());
    EXPECT_EQ(index.fileCount, 0);
}

}  // namespace
