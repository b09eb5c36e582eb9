/*
 * Checks what the library browser is told: the content of one folder, search results, recent files
 * and the download source of a pack. Each fixture test writes files below a temporary Captures
 * folder, some with a library.json that holds favourites and tags, and then compares the returned
 * JSON. Sidecar files ending in .tone3000.json describe downloads; they are read from the pack
 * folder, ordered by date, and used both for a folder listing and for the source of a single file.
 * Names that are hidden, malformed or not UTF-8 are mixed in to show which of them are passed
 * over. Size and entry limits are tested at or beyond their edge.
 */
#include "plugin/library/library_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/library/library_meta.h"
#include "plugin/library/tone3000_sidecars.h"
#include "tests/plugin/library/bulk_tree.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using nlohmann::json;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

class LibraryListing : public ::testing::Test {
protected:
    TempDir dir;
    // Reads dir while it is being initialised, so it has to be declared after it.
    ScopedEnv library{"VESH_LIBRARY_DIR", dir.path().string()};
    fs::path captures = dir / "Captures";

    fs::path capture(const std::string& rel, std::string_view bytes = "nam") const {
        return dir.write(fs::path("Captures") / rel, bytes);
    }
    // Replaces the whole metadata document, so each call has to hold all the items the test relies
    // on.
    void storeMeta(const std::string& text) const { dir.write("Library/library.json", text); }
    // An entry whose name is not a string would throw here, so a wrong type fails the test and
    // does not pass unseen.
    static std::vector<std::string> names(const json& entries) {
        std::vector<std::string> out;
        for (const auto& entry : entries) out.push_back(entry["name"]);
        return out;
    }
};

// The arguments are pasted into the text unescaped, so they must not contain quotes. filesJson is
// inserted as JSON, which lets a test pass malformed entries in the list.
std::string sidecar(const std::string& date, const std::string& name, const std::string& filesJson = "[]") {
    return R"({"date": ")" + date + R"(", "downloadName": ")" + name + R"(", "pageUrl": "https://p/)" + name +
           R"(", "downloadUrl": "https://d/x", "how": "browser", "files": )" + filesJson + "}";
}

TEST_F(LibraryListing, ParentOfEachLevel) {
    fs::create_directories(captures / "Tone3000" / "Pack" / "Sub");
    struct Case {
        const char* folder;
        json parent;
    };
    // Null means there is nothing above, while an empty string means the top folder of the kind.
    // So "Tone3000" has the parent "" and only the top itself has null.
    const Case cases[] = {{"", nullptr}, {"Tone3000", ""}, {"Tone3000/Pack/Sub", "Tone3000/Pack"}};
    for (const auto& c : cases) {
        const json listing = listLibrary(kLibraryCaptures, c.folder);
        EXPECT_TRUE(listing["exists"]) << c.folder;
        EXPECT_EQ(listing["parent"], c.parent) << c.folder;
        EXPECT_EQ(listing["folder"], c.folder);
        EXPECT_EQ(listing["kind"], "captures");
        EXPECT_EQ(listing["root"], captures.string());
    }
}

TEST_F(LibraryListing, UnsafeOrMissingFoldersAreNotListed) {
    capture("a/x.nam");
    capture("b/y.nam");
    // "a/../b" would lead to the existing folder b, so its refusal comes from the path check and
    // not from a missing folder. "b/y.nam" exists but is a file. The root is reported all the
    // same.
    for (const char* folder : {"a/../b", "a\\b", "a:b", "/a", "missing", "b/y.nam"}) {
        const json listing = listLibrary(kLibraryCaptures, folder);
        EXPECT_FALSE(listing["exists"]) << folder;
        EXPECT_EQ(listing["root"], captures.string()) << folder;
        EXPECT_TRUE(listing["parent"].is_null()) << folder;
        EXPECT_TRUE(listing["files"].empty() && listing["folders"].empty()) << folder;
    }
    ScopedEnv none{"VESH_LIBRARY_DIR", std::nullopt};
    ScopedEnv noHome{"HOME", std::nullopt};
    const json noLibrary = listLibrary(kLibraryIrs, "");
    // With no library at all the root is empty text and the call still returns a complete answer.
    EXPECT_EQ(noLibrary["root"], "");
    EXPECT_FALSE(noLibrary["exists"]);
}

TEST_F(LibraryListing, EntriesHiddenFilteredAndSorted) {
    capture("b.nam", "12345");
    capture("A.nam");
    capture("c.nam");
    capture("Loud.NAM");
    capture(".hidden.nam");
    capture("room.wav");
    capture("notes.txt");
    capture(".git/x.nam");
    capture("zeta/x.nam");
    capture("Alpha/x.nam");
    capture("bad\xFF.nam");  // not UTF-8: passed over
    fs::create_directory_symlink(captures / "zeta", captures / "linked");
    // Items are keyed by kind and relative path, so this entry belongs to b.nam in the top folder
    // of the captures.
    storeMeta(R"({"items": {"captures/b.nam": {"fav": true, "tags": ["Crunch"]}}})");

    const json listing = listLibrary(kLibraryCaptures, "");
    // The order ignores letter case: by byte value "Loud.NAM" would come before "b.nam".
    EXPECT_EQ(names(listing["files"]), (std::vector<std::string>{"A.nam", "b.nam", "c.nam", "Loud.NAM"}));
    // A link to a folder is listed as a folder under the name of the link.
    EXPECT_EQ(names(listing["folders"]), (std::vector<std::string>{"Alpha", "linked", "zeta"}));
    EXPECT_EQ(listing["folders"][0], json::parse(R"({"name": "Alpha", "rel": "Alpha"})"));
    const json& b = listing["files"][1];
    // The whole object is compared, so an added or missing key fails here. Size 5 is the length of
    // "12345"; fav and tags come from the stored metadata.
    EXPECT_EQ(b, json({{"name", "b.nam"}, {"rel", "b.nam"}, {"path", (captures / "b.nam").string()}, {"size", 5},
                       {"fav", true}, {"tags", {"Crunch"}}}));
    EXPECT_FALSE(listing.contains("tone3000"));

    const json sub = listLibrary(kLibraryCaptures, "zeta");
    ASSERT_EQ(sub["files"].size(), 1u);
    EXPECT_EQ(sub["files"][0]["rel"], "zeta/x.nam");
    // A file without stored metadata still carries the key, with the value false, so a reader need
    // not test for it.
    EXPECT_EQ(sub["files"][0]["fav"], false);
    EXPECT_TRUE(listLibrary(kLibraryIrs, "")["exists"] == false);  // no IRs folder yet
}

TEST_F(LibraryListing, PackFolderShowsItsNewestSource) {
    capture("Tone3000/Pack/a.nam");
    capture("Tone3000/Pack/Sub/b.nam");
    capture("Tone3000/Pack/old.zip.tone3000.json", sidecar("2025-01-01T00:00:00Z", "old.zip"));
    // This is the newest valid sidecar and it is written between the others, so neither first nor
    // last in writing order would pick it by chance. Its file list mixes usable licences with an
    // unsafe rel, wrong types, a capture and a bare number.
    capture("Tone3000/Pack/new.zip.tone3000.json",
            sidecar("2025-03-01T00:00:00Z", "new.zip",
                    R"([{"kind": "licence", "rel": "Tone3000/Pack/LICENSE", "library": "irs", "name": "LICENSE"},
                        {"kind": "licence", "rel": "../x", "name": "bad"},
                        {"kind": "licence", "rel": "Tone3000/Pack/README", "library": 3, "name": []},
                        {"kind": "capture", "rel": "Tone3000/Pack/a.nam"}, 7])"));
    // The suffix is matched without regard to case, so this one counts.
    capture("Tone3000/Pack/mid.zip.TONE3000.JSON", sidecar("2025-02-01T00:00:00Z", "mid.zip"));
    // A name that is nothing but the suffix is passed over; otherwise its date of 2030 would make
    // it the newest.
    capture("Tone3000/Pack/.tone3000.json", sidecar("2030-01-01T00:00:00Z", "nameless"));
    capture("Tone3000/Pack/broken.tone3000.json", "{");
    capture("Tone3000/Pack/array.tone3000.json", "[1]");
    capture("Tone3000/Plain/c.nam");

    // A folder inside the pack shows the source of the pack it belongs to.
    for (const char* folder : {"Tone3000/Pack", "Tone3000/Pack/Sub"}) {
        const json listing = listLibrary(kLibraryCaptures, folder);
        ASSERT_TRUE(listing.contains("tone3000")) << folder;
        const json& info = listing["tone3000"];
        // Old, mid and new are counted. The nameless file, the broken text and the array are not.
        EXPECT_EQ(info["count"], 3) << folder;
        EXPECT_EQ(info["name"], "new.zip");
        EXPECT_EQ(info["date"], "2025-03-01T00:00:00Z");
        EXPECT_EQ(info["page"], "https://p/new.zip");
        EXPECT_EQ(info["download"], "https://d/x");
        EXPECT_EQ(info["how"], "browser");
        // The first 13 characters of either path are "Tone3000/Pack", so the pack folder is
        // expected even when Sub is listed.
        EXPECT_EQ(info["folder"], std::string(folder).substr(0, 13));
        // The licence with "../x" is dropped for its path. For README the library value 3 is no
        // text, so the kind being listed takes its place, and the name that is an array becomes
        // empty.
        EXPECT_EQ(info["licences"], json::parse(R"([{"library": "irs", "rel": "Tone3000/Pack/LICENSE", "name": "LICENSE"},
            {"library": "captures", "rel": "Tone3000/Pack/README", "name": ""}])"));
    }
    EXPECT_EQ(names(listLibrary(kLibraryCaptures, "Tone3000/Pack")["files"]), std::vector<std::string>{"a.nam"});
    EXPECT_FALSE(listLibrary(kLibraryCaptures, "Tone3000/Plain").contains("tone3000"));
    // The folder that holds the packs is no pack itself, so it shows no source.
    EXPECT_FALSE(listLibrary(kLibraryCaptures, "Tone3000").contains("tone3000"));
}

TEST_F(LibraryListing, SearchByWordsTagsAndFavourites) {
    capture("amps/Big Box Clean.nam");
    capture("amps/Big Box Lead.nam");
    capture("other/clean big.NAM");
    capture("other/big.wav");
    capture(".hidden/Big Clean.nam");
    capture("x/.Big Clean.nam");  // a dot file outside dot folders is found
    capture("x/big clean \xFF.nam");  // names that are not UTF-8 are passed over
    capture("bad\xFF/big clean.nam");
    // The number among the tags is there to show that a tag of another type does not disturb the
    // search.
    storeMeta(R"({"items": {"captures/amps/Big Box Lead.nam": {"tags": ["Studio Clean"], "fav": true},
                            "captures/other/clean big.NAM": {"tags": ["live", 5]}}})");

    auto found = [&](std::string_view query, bool favourites, std::string_view tag) {
        std::vector<std::string> rels;
        const json result = searchLibrary(kLibraryCaptures, query, favourites, tag, 300);
        for (const auto& entry : result["results"]) rels.push_back(entry["rel"]);
        // Results come in walk order, which depends on the file system, so they are sorted before
        // the comparison.
        std::sort(rels.begin(), rels.end());
        return rels;
    };
    using Rels = std::vector<std::string>;
    // Every word has to occur, in any order and letter case, in the relative path or in a tag.
    // "Big Box Lead.nam" is found because "big" is in its name and "clean" in its tag "Studio
    // Clean".
    EXPECT_EQ(found("big clean", false, ""),
              (Rels{"amps/Big Box Clean.nam", "amps/Big Box Lead.nam", "other/clean big.NAM", "x/.Big Clean.nam"}));
    // Tabs, line breaks and repeated spaces separate words too, and the tag filter ignores letter
    // case.
    EXPECT_EQ(found(" CLEAN\t\nbig ", false, "LIVE"), (Rels{"other/clean big.NAM"}));
    EXPECT_EQ(found("big", true, ""), (Rels{"amps/Big Box Lead.nam"}));
    EXPECT_EQ(found("", false, "studio"), Rels{});  // a tag must equal, not contain
    EXPECT_EQ(found("studio", false, ""), (Rels{"amps/Big Box Lead.nam"}));
    EXPECT_EQ(found(".nam amps/", false, "").size(), 2u);  // words match inside folders and the extension
    // An empty query without filters matches the four visible captures; the .wav file and the one
    // below the dot folder stay out.
    EXPECT_EQ(found("", false, "").size(), 4u);

    const json result = searchLibrary(kLibraryCaptures, "big clean", false, "", 300);
    EXPECT_EQ(result["kind"], "captures");
    EXPECT_EQ(result["query"], "big clean");
    EXPECT_FALSE(result["truncated"]);
}

TEST_F(LibraryListing, SearchLimits) {
    for (int i = 0; i < 5; ++i) capture("t" + std::to_string(i) + ".nam");
    struct Case {
        std::size_t limit;
        std::size_t results;
        bool truncated;
    };
    // Five files match. A limit of 5 is filled exactly and is not marked truncated, since nothing
    // was left out; a limit of 0 returns nothing but still tells that there was more.
    const Case cases[] = {{3, 3, true}, {5, 5, false}, {6, 5, false}, {0, 0, true}};
    for (const auto& c : cases) {
        const json result = searchLibrary(kLibraryCaptures, "", false, "", c.limit);
        EXPECT_EQ(result["results"].size(), c.results) << c.limit;
        EXPECT_EQ(result["truncated"], c.truncated) << c.limit;
    }
}

TEST_F(LibraryListing, SearchWalksAtMostFiftyThousandEntries) {
    capture("found.nam");
    // With the folder and found.nam the tree has 50002 entries, two more than the walk visits.
    vesh::test::makeEmptyFiles(captures / "bulk", 50000, "e");
    const json result = searchLibrary(kLibraryCaptures, "", false, "", 300);
    EXPECT_TRUE(result["truncated"]);
    // Directory order decides whether found.nam is reached before the walk stops, so both 0 and 1
    // results are right.
    EXPECT_LE(result["results"].size(), 1u);
}

TEST_F(LibraryListing, RecentFilesShowWhetherTheyStillExist) {
    const fs::path kept = capture("kept.nam");
    storeMeta(R"({"recent": [
        {"kind": "captures", "path": ")" + kept.string() + R"(", "name": "kept.nam", "rel": "kept.nam", "at": 5},
        "junk",
        {"kind": "irs", "path": "/gone/room.wav", "name": "room.wav", "rel": "", "at": 4},
        {"kind": "captures", "path": 12},
        {"kind": "captures", "path": ")" + dir.path().string() + R"("},
        {"kind": "captures", "path": "/later.nam"}]})");
    const json recent = recentLibraryFiles(20);
    // Six entries are stored and only "junk", which is no object, is left out. An entry with a
    // wrong path is still shown, but as not existing.
    ASSERT_EQ(recent.size(), 5u);
    EXPECT_EQ(recent[0], json({{"kind", "captures"}, {"path", kept.string()}, {"name", "kept.nam"}, {"rel", "kept.nam"},
                               {"at", 5}, {"exists", true}}));
    EXPECT_EQ(recent[1]["exists"], false);
    EXPECT_EQ(recent[1]["kind"], "irs");
    EXPECT_EQ(recent[2]["exists"], false);  // a path of another type names no file
    EXPECT_EQ(recent[3]["exists"], false);  // a folder is no file
    EXPECT_EQ(recentLibraryFiles(2).size(), 2u);
    EXPECT_EQ(recentLibraryFiles(0), json::array());

    // Existence is looked up at each call and not stored, so removing the file shows at once.
    fs::remove(kept);
    EXPECT_EQ(recentLibraryFiles(1)[0]["exists"], false);
}

TEST(Tone3000Sidecars, PackFolderOfARel) {
    struct Case {
        const char* rel;
        const char* pack;
    };
    // The pack is the first two elements, in the spelling given, when the first is "tone3000" in
    // any letter case. An empty second element or one that begins with a dot names no pack, and
    // the folder has to stand at the very start of the path.
    const Case cases[] = {{"Tone3000", ""},
                          {"Tone3000/", ""},
                          {"tone3000/Pack/x.nam", "tone3000/Pack"},
                          {"TONE3000/Pack", "TONE3000/Pack"},
                          {"Tone3000/.tmp/x.nam", ""},
                          {"Tone3000//x.nam", ""},
                          {"Tone3001/Pack/x.nam", ""},
                          {"Other/Tone3000/Pack/x.nam", ""}};
    for (const auto& c : cases) EXPECT_EQ(tone3000PackFolder(c.rel), c.pack) << c.rel;
}

TEST(Tone3000Sidecars, DatesOrderWithMissingAndOtherTypesAsEmpty) {
    EXPECT_TRUE(newerByDate(json::parse(R"({"date": "2025-02"})"), json::parse(R"({"date": "2025-01"})")));
    // The number 99 counts as an empty date, and any text sorts after that.
    EXPECT_TRUE(newerByDate(json::parse(R"({"date": "a"})"), json::parse(R"({"date": 99})")));
    // Two dates that both count as empty are equal, so neither is newer. A comparison used for
    // sorting must be strict in this way.
    EXPECT_FALSE(newerByDate(json::parse(R"({"date": 99})"), json::parse(R"({})")));
    EXPECT_FALSE(newerByDate(json::parse("[1]"), json::parse(R"({"date": ""})")));
    // Here files is an object and not an array, so no licences are read from it, although it looks
    // like a single licence entry.
    const json info = tone3000InfoFromSidecar(json::parse(R"({"pageUrl": 1, "files": {"kind": "licence"}})"), "T/P");
    EXPECT_EQ(info, json::parse(R"({"page": "", "download": "", "date": "", "name": "", "how": "", "folder": "T/P",
                                    "licences": []})"));
}

TEST_F(LibraryListing, SourceOfOneFile) {
    capture("Tone3000/Pack/older.tone3000.json",
            sidecar("2025-01-01T00:00:00Z", "older.zip", R"([{"kind": "capture", "rel": "Tone3000/Pack/a.nam"}])"));
    // The first two entries have the right path but not the kind "capture"; the third has the kind
    // but spells the path in another letter case. A match on the third is enough.
    capture("Tone3000/Pack/newer.tone3000.json",
            sidecar("2025-05-01T00:00:00Z", "newer.zip",
                    R"([{"kind": 1, "rel": "Tone3000/Pack/a.nam"}, {"kind": "ir", "rel": "Tone3000/Pack/a.nam"},
                        {"kind": "capture", "rel": "TONE3000/pack/A.NAM"}])"));
    // The newest sidecar of the folder, but it lists only b.nam, so it must not be given as the
    // source of a.nam.
    capture("Tone3000/Pack/other.tone3000.json",
            sidecar("2026-01-01T00:00:00Z", "other.zip", R"([{"kind": "capture", "rel": "Tone3000/Pack/b.nam"}])"));

    const json info = tone3000SourceInfo(kLibraryCaptures, "Tone3000/Pack/a.nam");
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info["name"], "newer.zip");  // the later of the two that list it
    EXPECT_EQ(info["folder"], "Tone3000/Pack");
    EXPECT_EQ(tone3000SourceInfo(kLibraryCaptures, "Tone3000/Pack/b.nam")["name"], "other.zip");
    // These fail for different reasons: no path, a file that no sidecar lists, a ".." element, a
    // place outside the Tone3000 folder, and a pack name that begins with a dot.
    for (const char* rel : {"", "Tone3000/Pack/c.nam", "Tone3000/../Pack/a.nam", "Pack/a.nam", "Tone3000/.x/a.nam"})
        EXPECT_TRUE(tone3000SourceInfo(kLibraryCaptures, rel).is_null()) << rel;
    EXPECT_TRUE(tone3000SourceInfo(kLibraryIrs, "Tone3000/Pack/a.nam").is_null());  // no IRs folder
}

TEST_F(LibraryListing, SidecarReadingSkipsOversizedAndForeignNames) {
    const fs::path pack = captures / "Tone3000" / "P";
    capture("Tone3000/P/a.tone3000.json", sidecar("2025", "a"));
    const fs::path big = capture("Tone3000/P/big.tone3000.json", sidecar("2026", "big"));
    // Growing the file to one byte over 4 MiB leaves its JSON in place, so the size alone keeps it
    // out.
    fs::resize_file(big, 4194305);
    capture("Tone3000/P/bad\xFF.tone3000.json", sidecar("2027", "bad"));
    // A folder may carry the suffix as well; it is not a file to read and is passed over.
    fs::create_directories(pack / "dir.tone3000.json");
    const auto sidecars = readTone3000Sidecars(pack);
    ASSERT_EQ(sidecars.size(), 1u);
    EXPECT_EQ(sidecars[0]["downloadName"], "a");
    // The bytes added after the JSON are zeros, and the parser takes a zero byte as the end of its
    // input, so the padded file still reads.
    fs::resize_file(big, 4194304);  // exactly the limit is read
    const auto both = readTone3000Sidecars(pack);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]["downloadName"], "big");  // newest first
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE(readTone3000Sidecars(pack / "missing").empty());
}

}  // namespace
