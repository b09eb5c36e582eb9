/*
 * Checks the library.json document that holds favourites, tags and recent files, mainly that no
 * edit loses data. The setters and the import go through a read, change and write cycle, and the
 * tests then parse the file itself to see what was stored. Edits that change nothing must leave
 * the file alone, a file that cannot be read must fail the edit, and a damaged one is moved aside
 * first. readLibraryMeta is called here with libraryMutex held, whereas the setters and
 * updateLibraryMeta are called without it. The last test runs several processes against one file
 * to show that their updates add up.
 */
#include "plugin/library/library_meta.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/forked_children.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using nlohmann::json;
using vesh::test::readFile;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

class LibraryMeta : public ::testing::Test {
protected:
    TempDir dir;
    // Needs dir, which is declared first for that reason.
    ScopedEnv library{"VESH_LIBRARY_DIR", dir.path().string()};
    fs::path metaFile = dir / "Library" / "library.json";

    json stored() const { return json::parse(readFile(metaFile)); }
    void store(const std::string& text) const { dir.write("Library/library.json", text); }
    fs::file_time_type stamp() const { return fs::last_write_time(metaFile); }
    // Lists what stands in the folder, so a test can notice copies set aside or files left over,
    // not only library.json.
    std::vector<fs::path> filesInLibraryFolder() const {
        std::vector<fs::path> names;
        // The lock file stays beside the document by design.
        for (const auto& e : fs::directory_iterator(dir / "Library"))
            if (e.path().filename() != "library.json.lock") names.push_back(e.path().filename());
        return names;
    }
};

// Sets only the path and the name; rel stays empty, as for a file outside the library.
FileRef refTo(const std::string& path) {
    FileRef ref;
    ref.path = path;
    ref.name = fs::path(path).filename().string();
    return ref;
}

TEST_F(LibraryMeta, FavouriteSetTwiceWritesOnce) {
    EXPECT_TRUE(setLibraryFavorite(kLibraryCaptures, "a.nam", true));
    const std::string first = readFile(metaFile);
    EXPECT_EQ(json::parse(first)["items"], json::parse(R"({"captures/a.nam": {"fav": true}})"));
    EXPECT_EQ(json::parse(first)["schema"], "vesh.library-meta/1");
    EXPECT_EQ(first.back(), '\n');
    EXPECT_NE(first.find("\n  \"items\": {"), std::string::npos);  // 2-space indent

    fs::remove(metaFile);
    store(first);
    // Setting the time an hour back makes a write visible even where file times are coarse; two
    // writes in quick succession could otherwise carry the same stamp.
    fs::last_write_time(metaFile, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto before = stamp();
    EXPECT_TRUE(setLibraryFavorite(kLibraryCaptures, "a.nam", true));
    EXPECT_EQ(stamp(), before);  // nothing written
    EXPECT_TRUE(setLibraryFavorite(kLibraryCaptures, "a.nam", false));
    // Clearing a favourite stores false and keeps the item; it does not remove the entry.
    EXPECT_EQ(stored()["items"]["captures/a.nam"], json::parse(R"({"fav": false})"));
    // The reader fills in what is not stored, so a caller gets both keys.
    EXPECT_EQ(libraryItemMeta(kLibraryCaptures, "a.nam"), json::parse(R"({"fav": false, "tags": []})"));

    // An item needs a safe, non-empty relative path, since that path becomes part of its key.
    for (const char* bad : {"", "../a.nam", "a\\b.nam", "/a.nam", "c:a.nam"})
        EXPECT_FALSE(setLibraryFavorite(kLibraryCaptures, bad, true)) << bad;
}

TEST_F(LibraryMeta, TagsAreTrimmedDeduplicatedAndLimited) {
    EXPECT_TRUE(setLibraryTags(kLibraryIrs, "room/a.wav",
                               {"  Crunch\t", "crunch", "", "   ", std::string(41, 't'), "Live"}));
    // Spaces and tabs around a tag are cut and blank tags dropped. "crunch" repeats "Crunch" in
    // another case, so the first spelling stays. The tag of 41 bytes is left out whole and not
    // shortened.
    EXPECT_EQ(stored()["items"]["irs/room/a.wav"]["tags"], json::parse(R"(["Crunch", "Live"])"));

    std::vector<std::string> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back("tag" + std::to_string(i));
    twenty[3] = std::string(40, 'x');  // exactly 40 bytes survives
    EXPECT_TRUE(setLibraryTags(kLibraryIrs, "b.wav", twenty));
    const json kept = stored()["items"]["irs/b.wav"]["tags"];
    // Of twenty valid tags the first 16 are kept, in the order given, so the last one is "tag15".
    ASSERT_EQ(kept.size(), 16u);
    EXPECT_EQ(kept[3], std::string(40, 'x'));
    EXPECT_EQ(kept[15], "tag15");

    // An empty list clears the tags, and the key stays as an empty array.
    EXPECT_TRUE(setLibraryTags(kLibraryIrs, "room/a.wav", {}));
    EXPECT_EQ(stored()["items"]["irs/room/a.wav"]["tags"], json::array());
    EXPECT_FALSE(setLibraryTags(kLibraryIrs, "", {"x"}));
}

TEST_F(LibraryMeta, RecentListKeepsThirtyDistinctFilesNewestFirst) {
    for (int i = 1; i <= 30; ++i) noteRecentFile(kLibraryCaptures, refTo("/music/f" + std::to_string(i) + ".nam"));
    ASSERT_EQ(stored()["recent"].size(), 30u);
    // The newest entry is at the front, so f30, noted last, comes first and f1 is at the end.
    EXPECT_EQ(stored()["recent"][0]["path"], "/music/f30.nam");

    noteRecentFile(kLibraryCaptures, refTo("/music/f31.nam"));  // the 31st drops the oldest
    json recent = stored()["recent"];
    ASSERT_EQ(recent.size(), 30u);
    EXPECT_EQ(recent[0]["path"], "/music/f31.nam");
    // The list now runs from f31 down to f2; f1 was the oldest and fell off.
    EXPECT_EQ(recent[29]["path"], "/music/f2.nam");

    // Before this call the list begins f31, f30, f29. Noting a file again moves its entry, so the
    // length stays 30 and nothing is dropped.
    noteRecentFile(kLibraryCaptures, refTo("/music/f29.nam"));  // third moves to the front
    recent = stored()["recent"];
    EXPECT_EQ(recent.size(), 30u);
    EXPECT_EQ(recent[0]["path"], "/music/f29.nam");
    EXPECT_EQ(recent[1]["path"], "/music/f31.nam");
    EXPECT_EQ(recent[2]["path"], "/music/f30.nam");
    EXPECT_EQ(recent[0]["kind"], "captures");
    EXPECT_EQ(recent[0]["name"], "f29.nam");
    EXPECT_EQ(recent[0]["rel"], "");
    EXPECT_TRUE(recent[0]["at"].is_number_integer());

    noteRecentFile(kLibraryCaptures, FileRef{});  // no path: nothing
    EXPECT_EQ(stored()["recent"], recent);
}

TEST_F(LibraryMeta, RecentEntriesAreOneFilePerKindAndExactPath) {
    noteRecentFile(kLibraryCaptures, refTo("/m/Tone.nam"));
    noteRecentFile(kLibraryIrs, refTo("/m/Tone.nam"));
    noteRecentFile(kLibraryCaptures, refTo("/m/TONE.nam"));
    const json recent = stored()["recent"];
    // Kind and path together identify an entry, and the path is compared with its exact case,
    // because two such names can be different files on Linux. Tags, by contrast, ignore case.
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0]["path"], "/m/TONE.nam");
    EXPECT_EQ(recent[1]["kind"], "irs");
    EXPECT_EQ(recent[2]["kind"], "captures");
}

TEST_F(LibraryMeta, BrokenRecentEntriesAreDroppedNotFatal) {
    store(R"({"recent": [5, {"kind": 3, "path": "/x.nam"}, {"kind": "captures", "path": ["/y"]},
                         {"kind": "captures", "path": "/keep.nam", "extra": 1}], "other": {"k": [1]}})");
    noteRecentFile(kLibraryCaptures, refTo("/new.nam"));
    const json doc = stored();
    // The number, the entry with a numeric kind and the one whose path is an array are gone; the
    // new entry and the valid old one remain, the latter with its extra key.
    ASSERT_EQ(doc["recent"].size(), 2u);
    EXPECT_EQ(doc["recent"][1], json::parse(R"({"kind": "captures", "path": "/keep.nam", "extra": 1})"));
    EXPECT_EQ(doc["other"], json::parse(R"({"k": [1]})"));  // unknown keys carried over
}

TEST_F(LibraryMeta, WrongTypesReadAsEmptyAndAreRepairedOnWrite) {
    store(R"({"items": [1], "recent": {"a": 1}, "keep": true})");
    // The mutex has to be held while reading. The lambda limits the lock to this one read, so it
    // is released before the edit below starts.
    const json read = [] {
        std::lock_guard<std::mutex> lock(libraryMutex());
        return readLibraryMeta();
    }();
    // Reading repairs the wrong types only in the returned copy and adds no schema; the file
    // changes with the next real edit, which also writes the schema.
    EXPECT_EQ(read, json::parse(R"({"items": {}, "recent": [], "keep": true})"));
    EXPECT_TRUE(setLibraryFavorite(kLibraryCaptures, "a.nam", true));
    EXPECT_EQ(stored(), json::parse(R"({"items": {"captures/a.nam": {"fav": true}}, "recent": [], "keep": true,
                                         "schema": "vesh.library-meta/1"})"));

    store(R"({"items": {"captures/a.nam": {"fav": "yes", "tags": ["x", 3]}, "captures/b.nam": 7}})");
    EXPECT_EQ(libraryItemMeta(kLibraryCaptures, "a.nam"), json::parse(R"({"fav": false, "tags": ["x", 3]})"));
    EXPECT_EQ(libraryItemMeta(kLibraryCaptures, "b.nam"), json::parse(R"({"fav": false, "tags": []})"));
    // Since "yes" counts as false, setting true is a real change and is written.
    EXPECT_TRUE(setLibraryFavorite(kLibraryCaptures, "a.nam", true));  // a non-boolean "fav" reads false
    EXPECT_EQ(stored()["items"]["captures/a.nam"]["fav"], true);
    EXPECT_TRUE(setLibraryFavorite(kLibraryCaptures, "b.nam", true));  // a non-object item becomes one
    EXPECT_EQ(stored()["items"]["captures/b.nam"], json::parse(R"({"fav": true})"));
}

TEST_F(LibraryMeta, TagsOfTheWholeLibrary) {
    store(R"({"items": {"captures/a.nam": {"tags": ["Crunch"]}, "captures/b.nam": {"tags": ["crunch", "Ambient", 1]},
                        "irs/c.wav": {"tags": "x"}, "irs/d.wav": 4}})");
    // "Crunch" and "crunch" are one tag, shown in the spelling met first, and the list is sorted.
    // Tags that are not text, a tags value that is no array and an item that is no object are
    // skipped.
    EXPECT_EQ(libraryTags(), json::parse(R"(["Ambient", "Crunch"])"));
}

TEST_F(LibraryMeta, ImportedMetaMerges) {
    store(R"({"items": {"captures/a.nam": {"tags": ["Live"]}, "captures/f.nam": {"fav": true}}})");
    // The records cover a merge into existing tags, a favourite that is already set, a new item,
    // and input that is wrong or incomplete.
    const std::vector<ImportedMeta> records = {
        {json::parse(R"({"tags": [" live", "LIVE", "Studio", 5]})"), "a.nam", kLibraryCaptures},
        {json::parse(R"({"favorite": false})"), "f.nam", kLibraryCaptures},  // never cleared
        {json::parse(R"({"favorite": true})"), "new.wav", kLibraryIrs},
        {json::parse(R"({"favorite": "yes"})"), "g.nam", kLibraryCaptures},  // not a boolean: false
        {json::parse(R"({"favorite": true})"), "", kLibraryCaptures},          // no rel
        {json(nullptr), "h.nam", kLibraryCaptures},
    };
    EXPECT_TRUE(updateLibraryMeta([&](json& doc) { return mergeImportedMeta(doc, records); }));
    const json items = stored()["items"];
    // Imported tags are not trimmed, so " live" with its space counts as different from "Live",
    // while "LIVE" is a repeat. "Studio" is added after the stored tags and the number is skipped.
    EXPECT_EQ(items["captures/a.nam"]["tags"], json::parse(R"(["Live", " live", "Studio"])"));
    EXPECT_EQ(items["captures/f.nam"]["fav"], true);
    EXPECT_EQ(items["irs/new.wav"], json::parse(R"({"fav": true})"));
    // A record without a metadata object must not leave an empty item behind.
    EXPECT_FALSE(items.contains("captures/h.nam"));

    const auto before = readFile(metaFile);
    // Both records were merged already. The update still reports success when there is nothing to
    // add.
    EXPECT_TRUE(updateLibraryMeta([&](json& doc) { return mergeImportedMeta(doc, {records[0], records[1]}); }));
    EXPECT_EQ(readFile(metaFile), before);  // nothing new: nothing written
}

TEST_F(LibraryMeta, UnreadableFileFailsTheEditAndKeepsItsBytes) {
    store("{}");
    ASSERT_EQ(::truncate(metaFile.c_str(), 67108865), 0);  // sparse: one byte over 64 MiB
    // The edit has to fail here: going on with an empty document would replace the favourites and
    // tags that could not be read.
    EXPECT_FALSE(setLibraryFavorite(kLibraryCaptures, "a.nam", true));
    EXPECT_EQ(fs::file_size(metaFile), 67108865u);
    std::string head(2, '\0');
    {
        // Reads just the two bytes that matter, not the whole 64 MiB.
        const int fd = ::open(metaFile.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::read(fd, head.data(), 2), 2);
        ::close(fd);
    }
    EXPECT_EQ(head, "{}");
    // Only library.json is there. A file that is too big to read is not treated as damaged, so it
    // is not renamed.
    EXPECT_EQ(filesInLibraryFolder().size(), 1u);
    // Reading one item has no error result; it answers with the defaults when the document cannot
    // be read.
    EXPECT_EQ(libraryItemMeta(kLibraryCaptures, "a.nam"), json::parse(R"({"fav": false, "tags": []})"));

    ASSERT_EQ(::truncate(metaFile.c_str(), 67108864), 0);  // exactly the limit is read
    EXPECT_TRUE(setLibraryFavorite(kLibraryCaptures, "a.nam", true));
    EXPECT_EQ(stored()["items"]["captures/a.nam"]["fav"], true);
}

TEST_F(LibraryMeta, UnreadableFolderInPlaceOfTheFileFailsTheEdit) {
    fs::create_directories(metaFile / "inner");
    // A folder cannot be read as a document, so this is a failed read like the oversized file and
    // not damage to be moved aside.
    EXPECT_FALSE(setLibraryFavorite(kLibraryCaptures, "a.nam", true));
    EXPECT_TRUE(fs::is_directory(metaFile / "inner"));
}

TEST_F(LibraryMeta, DamagedFileIsRenamedAsideBeforeTheEditWrites) {
    // One text is valid JSON but no object, the other is cut off in the middle. Both count as
    // damaged.
    for (const char* damaged : {"[1]", "{\"items\": "}) {
        store(damaged);
        EXPECT_TRUE(setLibraryFavorite(kLibraryCaptures, "a.nam", true)) << damaged;
        // The edit starts from an empty document, so only the new item is stored.
        EXPECT_EQ(stored()["items"], json::parse(R"({"captures/a.nam": {"fav": true}})"));
        int asides = 0;
        for (const auto& name : filesInLibraryFolder()) {
            if (name == "library.json") continue;
            EXPECT_EQ(name.string().rfind("library.json.damaged-20", 0), 0u) << name;
            // Comparing the content shows that the old bytes survive the renaming. The second
            // round also finds the copy from the first, which holds other text and is not counted.
            if (readFile(dir / "Library" / name) == damaged) ++asides;
        }
        EXPECT_EQ(asides, 1) << damaged;
    }
    // These are library.json and the two copies.
    EXPECT_EQ(filesInLibraryFolder().size(), 3u);  // two damaged copies within one second both kept

    store("[2]");
    const auto before = readFile(metaFile);
    // An item that is not stored already reads as no favourite, so false changes nothing. Without
    // a write there is no reason to move the damaged file.
    EXPECT_TRUE(setLibraryFavorite(kLibraryCaptures, "b.nam", false));  // no change: nothing moved
    EXPECT_EQ(readFile(metaFile), before);
}

TEST_F(LibraryMeta, EditsThatThrowOrNeedNoLibraryFail) {
    // An exception from the edit becomes a false result and does not reach the caller, and the
    // document is not created.
    EXPECT_FALSE(updateLibraryMeta([](json&) -> bool { throw std::runtime_error("edit"); }));
    EXPECT_FALSE(fs::exists(metaFile));
    // An empty edit is refused as a failure.
    EXPECT_FALSE(updateLibraryMeta({}));
    std::mutex& mutex = libraryMutex();
    EXPECT_TRUE(mutex.try_lock());  // released on every path
    mutex.unlock();

    ScopedEnv none{"VESH_LIBRARY_DIR", std::nullopt};
    ScopedEnv noHome{"HOME", std::nullopt};
    EXPECT_FALSE(setLibraryFavorite(kLibraryCaptures, "a.nam", true));
    // Success is possible without a library folder because nothing has to be written; setting true
    // above fails since it does.
    EXPECT_TRUE(setLibraryFavorite(kLibraryCaptures, "a.nam", false));  // changes nothing
    EXPECT_EQ(libraryTags(), json::array());
}

TEST_F(LibraryMeta, UpdatesFromSeveralProcessesAreNeverLost) {
    // Two processes with 250 updates each must leave a count of 500. Any update that overwrote
    // another would leave less.
    constexpr int kProcesses = 2, kUpdates = 250;
    // Mutexes in separate processes do not exclude each other, so libraryMutex alone could not
    // keep the updates apart. That takes a lock the processes share, such as one on the lock file
    // beside the document.
    const bool allDone = vesh::test::runInChildrenAtOnce(kProcesses, [](int) {
        for (int i = 0; i < kUpdates; ++i) {
            const bool ok = updateLibraryMeta([](nlohmann::json& doc) {
                // A slow edit keeps the window between read and write open.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                // The first update finds no count and starts from 0; each later one has to see the
                // number the previous writer stored.
                doc["count"] = doc.value("count", 0) + 1;
                return true;
            });
            // A child stops at its first failed update, and its false result shows in allDone, so
            // a failed write is told apart from a lost one.
            if (!ok) return false;
        }
        return true;
    });
    EXPECT_TRUE(allDone);
    std::lock_guard<std::mutex> lock(libraryMutex());
    EXPECT_EQ(readLibraryMeta()["count"], kProcesses * kUpdates);
}

}  // namespace
