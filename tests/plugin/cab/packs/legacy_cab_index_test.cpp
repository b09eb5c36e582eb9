/*
 * Checks an index that finds captures by text, distance, sideways offset and preamp, built from
 * the .wav names in one folder. matchLegacyWavName fills it and returns the number of keys, or -1
 * with an error text and an empty index. pathFor and preampsAt then look up keys, and
 * nearestDistance and nearestSideways bring a wanted number to one that exists. Keys treat numbers
 * within about a millionth as equal.
 */
#include "plugin/cab/packs/legacy_cab_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/plugin/cab/packs/cab_pack_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace vesh::dsp;
using vesh::test::TempDir;
using vesh::test::touchFiles;

// The first word isn't part of the key, so files that differ in it alone compete for one key.
std::string legacy(const std::string& first, const std::string& text, const std::string& distance,
                   const std::string& sideways, const std::string& preamp) {
    return first + " " + text + " c s m " + distance + "in " + sideways + "in " + preamp + ".wav";
}

struct Built {
    TempDir dir;
    LegacyCabIndex index;
    int32_t count = 0;
    std::string error;
    std::string folder() const { return (dir / "pack").string(); }
};

std::unique_ptr<Built> build(const std::vector<std::string>& names) {
    auto b = std::make_unique<Built>();
    // The files must be on disk before the folder is matched.
    touchFiles(b->dir, "pack", names);
    b->count = matchLegacyWavName(b->index, b->folder(), b->error);
    return b;
}

TEST(LegacyCabIndex, AliasPreampIsAlsoFiledUnderItsTarget) {
    struct Case {
        std::vector<std::string> names;
        std::string holderOf7603;
    };
    // CL7603 is also filed as 7603, so one file gives two keys. With a real 7603 file the count is
    // still 2: that file holds the 7603 key whether it comes before or after the alias.
    const std::vector<Case> cases = {
        {{legacy("A", "Cap", "1", "2", "CL7603")}, legacy("A", "Cap", "1", "2", "CL7603")},
        // A file named 7603 itself holds the key, listed before or after.
        {{legacy("A", "Cap", "1", "2", "CL7603"), legacy("B", "Cap", "1", "2", "7603")},
         legacy("B", "Cap", "1", "2", "7603")},
        {{legacy("A", "Cap", "1", "2", "7603"), legacy("B", "Cap", "1", "2", "CL7603")},
         legacy("A", "Cap", "1", "2", "7603")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holderOf7603);
        const auto b = build(c.names);
        EXPECT_EQ(b->count, 2);
        EXPECT_EQ(b->index.pathFor("Cap", 1, 2, "7603"), b->folder() + "/" + c.holderOf7603);
        EXPECT_FALSE(b->index.pathFor("Cap", 1, 2, "CL7603").empty());
        EXPECT_EQ(b->index.preampsAt("Cap", 1, 2), (std::vector<std::string>{"7603", "CL7603"}));
    }
}

TEST(LegacyCabIndex, NumbersWithinAMillionthAreOneKey) {
    // Both distances round to 1.000000 and share a key, so the count is 1 and B, the later name,
    // replaces A. A query of 1.0000004 rounds to the same key; 1.000002 doesn't.
    const auto b = build({legacy("A", "Cap", "1.0000001", "2", "X"), legacy("B", "Cap", "1", "2", "X")});
    EXPECT_EQ(b->count, 1);
    EXPECT_EQ(b->index.pathFor("Cap", 1.0000004, 2, "X"), b->folder() + "/" + legacy("B", "Cap", "1", "2", "X"));
    EXPECT_EQ(b->index.pathFor("Cap", 1.000002, 2, "X"), "");
    EXPECT_EQ(b->index.distances.size(), 2u);  // the sets compare exactly
    EXPECT_EQ(b->index.positions, (std::set<std::string>{"Cap"}));
}

TEST(LegacyCabIndex, PathForJoinsWithASlashSoTheFileNameIsTheWavName) {
    const std::string name = legacy("A", "Cap", "1", "2", "Clean Boost");
    const auto b = build({name, "other.txt"});
    const std::string path = b->index.pathFor("Cap", 1, 2, "Clean Boost");
    EXPECT_EQ(path, b->folder() + "/" + name);
    EXPECT_EQ(fs::path(path).filename().string(), name);
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST(LegacyCabIndex, AnUnreadableNumberEmptiesTheWholeIndex) {
    // Three dots hold no number. The failure also drops A, which is readable by itself, so a
    // caller can't go on with half a folder.
    const auto b = build({legacy("A", "Cap", "1", "2", "X"), legacy("B", "Cap", "...", "2", "X")});
    EXPECT_EQ(b->count, -1);
    EXPECT_NE(b->error.find("..."), std::string::npos);
    EXPECT_TRUE(b->index.entries.empty());
    EXPECT_TRUE(b->index.positions.empty());
    EXPECT_TRUE(b->index.distances.empty());
}

TEST(LegacyCabIndex, NearestMembersAndPreampsAt) {
    const auto b = build({legacy("A", "Cap", "1", "0", "Lead"), legacy("A", "Cap", "3", "2", "Clean"),
                          legacy("B", "Cap", "3", "2", "Boost"), legacy("A", "Edge", "3", "2", "Lead")});
    EXPECT_EQ(b->count, 4);
    EXPECT_EQ(b->index.nearestDistance(2), 1);  // a tie goes to the smaller member
    EXPECT_EQ(b->index.nearestDistance(2.1), 3);
    EXPECT_EQ(b->index.nearestSideways(-5), 0);
    EXPECT_EQ(b->index.preampsAt("Cap", 3, 2), (std::vector<std::string>{"Boost", "Clean"}));
    // 3.000001 is a millionth off and already another key, and the text lookup after it respects
    // case, so neither finds the captures.
    EXPECT_EQ(b->index.preampsAt("Cap", 3.000001, 2), (std::vector<std::string>{}));
    EXPECT_TRUE(b->index.preampsAt("cap", 3, 2).empty());
    const LegacyCabIndex empty;
    // With no members to choose from, the wanted number comes back unchanged.
    EXPECT_EQ(empty.nearestDistance(7.5), 7.5);
}

TEST(LegacyCabIndex, ListsNonFoldersInByteOrder) {
    TempDir dir;
    touchFiles(dir, "pack", {"b.wav", "B.txt", "a"});
    fs::create_directories(dir / "pack" / "sub.wav");
    // B is 66 and a is 97 in ASCII, so capitals come first. The list isn't limited to .wav names,
    // and sub.wav is absent because it is a folder.
    EXPECT_EQ(listWavFiles((dir / "pack").string()), (std::vector<std::string>{"B.txt", "a", "b.wav"}));
    EXPECT_TRUE(listWavFiles((dir / "missing").string()).empty());
    // A path that isn't valid UTF-8 gives an empty list, as a missing folder does.
    EXPECT_TRUE(listWavFiles("\xff\xfe").empty());
}

}  // namespace
