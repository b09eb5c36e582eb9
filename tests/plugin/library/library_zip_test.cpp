/*
 * Runs library export and import against real files in temporary folders and checks both the JSON
 * report and what is left on disk. The fixture points VESH_LIBRARY_DIR at an empty folder; a test
 * puts files there or builds an archive outside it, makes one call, then compares the report, the
 * files and the stored favourites and tags. A failure of the whole archive shows as ok false with
 * an error, while a refused entry only adds a name and reason to "skipped" and the rest goes on.
 * Both report lists follow the order of the request or archive, so the tests compare them as whole
 * arrays or by index.
 */
#include "plugin/library/library_zip.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "plugin/library/file_ref.h"
#include "plugin/library/library_meta.h"
#include "plugin/library/numbered_names.h"
#include "plugin/library/zip_reader.h"
#include "plugin/library/zip_writer.h"
#include "tests/plugin/library/crafted_zip.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using nlohmann::json;
using vesh::test::CraftedEntry;
using vesh::test::craftZip;
using vesh::test::readFile;
using vesh::test::ScopedEnv;
using vesh::test::storedEntry;
using vesh::test::TempDir;

// Both texts count as NAM models but differ in their bytes, so a test can place the same file or a
// different one under a taken name.
const std::string kNam = R"({"version": "0.5.4", "architecture": "WaveNet", "weights": []})";
const std::string kOtherNam = R"({"architecture": "LSTM", "weights": [1]})";
// The explicit length of 16 is needed because the header holds zero bytes; built from the bare
// literal, the string would end after the fifth byte.
const std::string kWav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);

// Compared word for word with the reason that export reports, so a change of wording there has to
// be made here too.
constexpr const char* kTone3000Reason =
    "TONE3000 download: it stays on this computer (its creator's licence decides about sharing)";

class LibraryZip : public ::testing::Test {
protected:
    // Must be declared before the variable override below, whose initializer reads this path;
    // members are built in declaration order.
    TempDir dir;
    // Holds the archives, so that they never lie among the library files under test.
    TempDir outside;
    ScopedEnv library{"VESH_LIBRARY_DIR", dir.path().string()};

    fs::path put(const std::string& rel, const std::string& bytes) const { return dir.write(rel, bytes); }

    // An archive of the given entries written with the library's own writer.
    fs::path archive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) const {
        // Uses EXPECT rather than ASSERT because a fatal assertion returns without a value, which
        // a helper with a return type cannot do.
        ZipWriter writer;
        EXPECT_TRUE(writer.open());
        for (const auto& [entry, bytes] : entries) EXPECT_TRUE(writer.add(entry, bytes));
        std::string zip;
        EXPECT_TRUE(writer.finish(zip));
        return outside.write(name, zip);
    }
    // For archives that need control of single header fields, such as a false size, folder
    // attributes or data shared between entries.
    fs::path crafted(const std::string& name, const std::vector<CraftedEntry>& entries) const {
        return outside.write(name, craftZip(entries));
    }
    // Keeps the archive's own order, which lets the export test find the manifest by its index. An
    // entry that fails to read is still added, so the indexes of later ones do not shift.
    static std::vector<std::pair<std::string, std::string>> entriesOf(const fs::path& zip) {
        ZipReader reader;
        EXPECT_TRUE(reader.openFile(zip));
        std::vector<std::pair<std::string, std::string>> out;
        for (std::uint64_t i = 0; i < reader.entryCount(); ++i) {
            ZipEntryInfo info;
            std::string bytes;
            EXPECT_TRUE(reader.entryInfo(i, info) && reader.extract(i, bytes));
            out.emplace_back(info.name, bytes);
        }
        return out;
    }
    // The innermost braces make the item an object and the pair around it makes a list of one;
    // with one pair fewer, "items" would be an object instead of an array.
    static json manifest(const std::string& file, bool favorite, const json& tags) {
        return {{"schema", "vesh.library/1"}, {"items", {{{"file", file}, {"favorite", favorite}, {"tags", tags}}}}};
    }
};

// Thirteen requests give 3 exported, 7 skipped and 3 silent repeats. The repeats are the second
// "b.nam", "B.nam" and "./b.nam": paths are compared after cleaning and without case, even though
// B.nam has other bytes here. Refused paths are not merged that way, so the three spellings of the
// same Tone3000 file are each reported as they were asked for.
TEST_F(LibraryZip, ExportSkipsPackFilesAndRepeats) {
    put("Captures/Tone3000/Pack/a.nam", kNam);
    // The lower-case folder is an ordinary one and its file is exported; only the exact spelling
    // Tone3000 marks downloads. Its bytes equal those of b.nam and both go out, so repeats are
    // judged by path and not by content.
    put("Captures/tone3000/a.nam", kNam);
    put("Captures/b.nam", kNam);
    put("Captures/B.nam", kOtherNam);
    // This file exists, yet asking for it as a capture gives the same reason as the absent
    // gone.nam.
    put("Captures/c.wav", kWav);
    put("IRs/room/ir.wav", kWav);
    ASSERT_TRUE(setLibraryFavorite(kLibraryCaptures, "b.nam", true));
    ASSERT_TRUE(setLibraryTags(kLibraryCaptures, "b.nam", {"Heavy"}));

    const fs::path zip = outside / "out.zip";
    const json result = exportLibraryZip(zip, {{kLibraryCaptures, "Tone3000/Pack/a.nam"},
                                               {kLibraryCaptures, "./Tone3000/Pack/a.nam"},
                                               {kLibraryCaptures, "Tone3000//Pack/./a.nam"},
                                               {kLibraryCaptures, "tone3000/a.nam"},
                                               {kLibraryCaptures, "b.nam"},
                                               {kLibraryCaptures, "b.nam"},
                                               {kLibraryCaptures, "B.nam"},
                                               {kLibraryCaptures, "./b.nam"},
                                               {kLibraryCaptures, "c.wav"},
                                               {kLibraryCaptures, "../x.nam"},
                                               {kLibraryCaptures, ""},
                                               {kLibraryCaptures, "gone.nam"},
                                               {kLibraryIrs, "room/ir.wav"}});
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["exported"], 3);
    EXPECT_EQ(result["path"], zip.string());
    EXPECT_FALSE(result.contains("error"));
    const json skipped = json::array({{{"rel", "Tone3000/Pack/a.nam"}, {"reason", kTone3000Reason}},
                                      {{"rel", "./Tone3000/Pack/a.nam"}, {"reason", kTone3000Reason}},
                                      {{"rel", "Tone3000//Pack/./a.nam"}, {"reason", kTone3000Reason}},
                                      {{"rel", "c.wav"}, {"reason", "missing or unreadable"}},
                                      {{"rel", "../x.nam"}, {"reason", "not a library path"}},
                                      {{"rel", ""}, {"reason", "not a library path"}},
                                      {{"rel", "gone.nam"}, {"reason", "missing or unreadable"}}});
    EXPECT_EQ(result["skipped"], skipped);

    // Three files in the order of the request, then the manifest as the last entry.
    const auto entries = entriesOf(zip);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("Captures/tone3000/a.nam"), kNam));
    EXPECT_EQ(entries[1], std::make_pair(std::string("Captures/b.nam"), kNam));
    EXPECT_EQ(entries[2], std::make_pair(std::string("IRs/room/ir.wav"), kWav));
    EXPECT_EQ(entries[3].first, "vesh-library.json");
    const json written = json::parse(entries[3].second);
    EXPECT_EQ(written["schema"], "vesh.library/1");
    // Only the type is checked, so the test does not depend on the value.
    EXPECT_TRUE(written["created"].is_string());
    EXPECT_EQ(entries[3].second.back(), '\n');
    // The favourite and tag set above come back for b.nam alone; the other items carry false and
    // an empty list rather than leaving the keys out. The hash is taken over the file's bytes, so
    // both captures have the same one.
    const json items = json::array({{{"favorite", false},
                                     {"file", "Captures/tone3000/a.nam"},
                                     {"hash", contentHash(kNam.data(), kNam.size())},
                                     {"kind", "capture"},
                                     {"name", "a.nam"},
                                     {"tags", json::array()}},
                                    {{"favorite", true},
                                     {"file", "Captures/b.nam"},
                                     {"hash", contentHash(kNam.data(), kNam.size())},
                                     {"kind", "capture"},
                                     {"name", "b.nam"},
                                     {"tags", {"Heavy"}}},
                                    {{"favorite", false},
                                     {"file", "IRs/room/ir.wav"},
                                     {"hash", contentHash(kWav.data(), kWav.size())},
                                     {"kind", "ir"},
                                     {"name", "ir.wav"},
                                     {"tags", json::array()}}});
    EXPECT_EQ(written["items"], items);
}

// Having nothing to export is no error: ok stays true and a valid archive is written whose item
// list is empty.
TEST_F(LibraryZip, ExportOfSkippedItemsOnlyHoldsTheManifest) {
    const fs::path zip = outside / "empty.zip";
    const json result = exportLibraryZip(zip, {{kLibraryCaptures, "../x.nam"}});
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["exported"], 0);
    const auto entries = entriesOf(zip);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "vesh-library.json");
    EXPECT_EQ(json::parse(entries[0].second)["items"], json::array());
}

TEST_F(LibraryZip, ExportThatCannotWriteFails) {
    put("Captures/a.nam", kNam);
    // A regular file used as the parent folder makes it impossible to create out.zip, whatever
    // rights the test runs with.
    const fs::path blocker = outside.write("file", "x");
    const json result = exportLibraryZip(blocker / "out.zip", {{kLibraryCaptures, "a.nam"}});
    EXPECT_EQ(result["ok"], false);
    // The count covers the files gathered before the write failed, so a caller must look at "ok"
    // before trusting it.
    EXPECT_EQ(result["exported"], 1);
    EXPECT_EQ(result["error"], "could not write the zip");
}

// Two rules about case meet here. The entry's "captures/" is not taken for the Captures folder, so
// the file lands under Imported, in a folder named after the archive, with its own path kept. The
// manifest's "Captures/A.nam" still finds "captures/a.nam", and its favourite and tag are stored
// under the new path.
TEST_F(LibraryZip, ImportFindsManifestItemsWithoutCase) {
    const fs::path zip = archive("Pack.zip", {{"captures/a.nam", kNam},
                                              {"vesh-library.json", manifest("Captures/A.nam", true, {"Heavy"}).dump()}});
    const json result = importLibraryZip(zip);
    EXPECT_EQ(result["ok"], true);
    const std::string rel = "Imported/Pack/captures/a.nam";
    EXPECT_EQ(result["imported"], json::array({{{"kind", "captures"}, {"rel", rel}}}));
    EXPECT_EQ(result["skipped"], json::array());
    EXPECT_EQ(readFile(dir / "Captures" / rel), kNam);
    const json meta = libraryItemMeta(kLibraryCaptures, rel);
    EXPECT_EQ(meta["fav"], true);
    EXPECT_EQ(meta["tags"], json::array({"Heavy"}));
}

// A manifest nested past the JSON limit is ignored like a broken one: the
// files still come in, without favourites or tags.
TEST_F(LibraryZip, ImportIgnoresAManifestNestedTooDeep) {
    // The brackets balance and the text around them closes properly, so the depth is the only
    // thing that can get this manifest refused.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const fs::path zip = archive("Deep.zip", {{"Captures/a.nam", kNam},
                                              {"vesh-library.json", R"({"items": [{"file": "Captures/a.nam", "fav": true, "deep": )" + deep + "}]}"}});
    const json result = importLibraryZip(zip);
    EXPECT_EQ(result["ok"], true);
    const std::string rel = "a.nam";
    EXPECT_EQ(result["imported"], json::array({{{"kind", "captures"}, {"rel", rel}}}));
    EXPECT_EQ(readFile(dir / "Captures" / rel), kNam);
    EXPECT_NE(libraryItemMeta(kLibraryCaptures, rel)["fav"], true);
}

// Equal bytes under the same name are reported as already there and no numbered copy is made, but
// the manifest's favourite and tags are still applied to the existing file.
TEST_F(LibraryZip, ImportOfFilesAlreadyThereWritesNothingButMerges) {
    put("Captures/a.nam", kNam);
    put("IRs/r.wav", kWav);
    const fs::path zip = archive("same.zip", {{"Captures/a.nam", kNam},
                                              {"IRs/r.wav", kWav},
                                              {"vesh-library.json", manifest("Captures/a.nam", true, {"Lead"}).dump()}});
    const json result = importLibraryZip(zip);
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["imported"], json::array());
    EXPECT_EQ(result["skipped"], json::array({{{"name", "Captures/a.nam"}, {"reason", "already in the library"}},
                                              {{"name", "IRs/r.wav"}, {"reason", "already in the library"}}}));
    EXPECT_FALSE(fs::exists(dir / "Captures" / "a (2).nam"));
    EXPECT_EQ(libraryItemMeta(kLibraryCaptures, "a.nam")["fav"], true);
    EXPECT_EQ(libraryItemMeta(kLibraryCaptures, "a.nam")["tags"], json::array({"Lead"}));
}

// The entry is compared only with the file of its own name. On the second import "a (2).nam"
// already holds the same bytes, and a further copy "a (3).nam" is made all the same.
TEST_F(LibraryZip, DifferentFileOfTakenNameGetsTheNextNumber) {
    put("Captures/a.nam", kNam);
    const fs::path zip = archive("other.zip", {{"Captures/a.nam", kOtherNam}});
    for (const char* expected : {"a (2).nam", "a (3).nam"}) {
        const json result = importLibraryZip(zip);
        EXPECT_EQ(result["imported"], json::array({{{"kind", "captures"}, {"rel", expected}}}));
        EXPECT_EQ(readFile(dir / "Captures" / expected), kOtherNam);
    }
    EXPECT_EQ(readFile(dir / "Captures" / "a.nam"), kNam);
}

// Of the 24 entries, 8 are imported and 13 skipped. The other three appear in neither list: the
// two folders, and info.json, which is written without being reported.
TEST_F(LibraryZip, EachEntryIsCheckedOnItsOwn) {
    CraftedEntry dosFolder = storedEntry("Captures/dir", "");
    // The name has no trailing slash, so the DOS directory attribute is all that tells this entry
    // is a folder.
    dosFolder.externalAttributes = 0x10;
    // A byte order mark and white space before the opening brace must not stop a model from being
    // recognised.
    const std::string namWithBom = "\xEF\xBB\xBF \t\r\n{\"architecture\": 1}";
    const fs::path zip = crafted("Rigs.zip", {
        storedEntry("Live/lead.nam", kNam),
        storedEntry("notes.txt", "hello"),
        storedEntry("Captures/x.wav", kWav),
        storedEntry("Captures/", ""),
        dosFolder,
        storedEntry("Captures/pack/info.json", R"({"a": 1})"),
        storedEntry("Captures/pack/bad.json", R"({"a": 1} x)"),
        storedEntry("IRs/short.wav", std::string(kWav.data(), 11)),
        storedEntry("IRs/nowave.wav", "RIFF\x24\0\0\0WAVX" + std::string(8, ' ')),
        storedEntry("Captures/bom.nam", namWithBom),
        storedEntry("Captures/list.nam", R"(["architecture", "x"])"),
        storedEntry("..\\evil.nam", kNam),
        storedEntry("C:/x.nam", kNam),
        storedEntry("Captures/Tone3000/p/x.tone3000.json", "{}"),
        storedEntry("Captures/tone3000/p/a.nam", kNam),
        storedEntry("Captures/.incoming/x.nam", kNam),
        storedEntry("IRs/Room/.hidden.wav", kWav),
        storedEntry("Captures/\xff.nam", kNam),
        storedEntry("IRs/room.wav", kWav),
        storedEntry("Captures/Tone3000/.incoming/x.nam", kNam),
        storedEntry("Captures/./Tone3000/.incoming/y.nam", kNam),
        storedEntry("IRs/Tone3000/p/X.Tone3000.JSON", "{}"),
        storedEntry("Captures/Tone3000/p/b.nam", kNam),
        storedEntry("IRs/Tone3000/.incoming/c.wav", kWav),
    });
    const json result = importLibraryZip(zip);
    EXPECT_EQ(result["ok"], true);
    // Only the download import's staging folder and its source records are
    // kept out; other folders of any name or case are the user's.
    const json imported = json::array({{{"kind", "captures"}, {"rel", "Imported/Rigs/Live/lead.nam"}},
                                       {{"kind", "captures"}, {"rel", "bom.nam"}},
                                       {{"kind", "captures"}, {"rel", "tone3000/p/a.nam"}},
                                       {{"kind", "captures"}, {"rel", ".incoming/x.nam"}},
                                       {{"kind", "irs"}, {"rel", "Room/.hidden.wav"}},
                                       {{"kind", "irs"}, {"rel", "room.wav"}},
                                       {{"kind", "captures"}, {"rel", "Tone3000/p/b.nam"}},
                                       {{"kind", "irs"}, {"rel", "Tone3000/.incoming/c.wav"}}});
    // Lower-case tone3000, .incoming outside Captures/Tone3000 and the one under IRs/Tone3000 all
    // come in, so the staging rule holds for exactly one folder. Source records, in contrast, are
    // refused under both Captures and IRs and in either case.
    EXPECT_EQ(result["imported"], imported);
    struct Case {
        const char* name;
        const char* reason;
    };
    // Names stand here as they are reported: the backslash of "..\evil.nam" has become a slash and
    // the invalid byte an underscore. The "./" in the y.nam path is kept in the report but does
    // not hide the reserved folder from the check.
    const Case cases[] = {
        {"notes.txt", "not a .nam / .wav file"},
        {"Captures/x.wav", "wrong file type for its folder"},
        {"Captures/pack/bad.json", "invalid JSON"},
        {"IRs/short.wav", "not a WAV file"},
        {"IRs/nowave.wav", "not a WAV file"},
        {"Captures/list.nam", "not a NAM model"},
        {"../evil.nam", "unsafe path"},
        {"C:/x.nam", "unsafe path"},
        {"Captures/Tone3000/p/x.tone3000.json", "reserved for TONE3000 downloads"},
        {"Captures/_.nam", "file name is not UTF-8"},
        {"Captures/Tone3000/.incoming/x.nam", "reserved for TONE3000 downloads"},
        {"Captures/./Tone3000/.incoming/y.nam", "reserved for TONE3000 downloads"},
        {"IRs/Tone3000/p/X.Tone3000.JSON", "reserved for TONE3000 downloads"},
    };
    // Has to be fatal, since indexing a const JSON array past its end in the loop below is
    // undefined.
    ASSERT_EQ(result["skipped"].size(), std::size(cases)) << result["skipped"].dump();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(result["skipped"][i]["name"], cases[i].name) << i;
        EXPECT_EQ(result["skipped"][i]["reason"], cases[i].reason) << cases[i].name;
    }
    EXPECT_EQ(readFile(dir / "Captures/pack/info.json"), R"({"a": 1})");
    // Seen from Captures, "../evil.nam" would land in the library's root, which is why that place
    // is checked.
    for (const char* absent : {"Captures/Tone3000/.incoming", "Captures/Tone3000/p/x.tone3000.json",
                               "IRs/Tone3000/p/X.Tone3000.JSON", "Captures/pack/bad.json", "evil.nam"})
        EXPECT_FALSE(fs::exists(dir / absent)) << absent;
}

// The limit of 4096 counts entries of any kind, even text files that are skipped one by one. A
// single entry more refuses the whole archive with an error instead of a list.
TEST_F(LibraryZip, ArchivesOfTooManyEntriesAreRefused) {
    struct Case {
        int entries;
        bool ok;
    };
    for (const Case c : {Case{4096, true}, Case{4097, false}}) {
        std::vector<CraftedEntry> entries;
        for (int i = 0; i < c.entries; ++i) entries.push_back(storedEntry("n" + std::to_string(i) + ".txt", ""));
        const json result = importLibraryZip(crafted("many.zip", entries));
        EXPECT_EQ(result["ok"], c.ok) << c.entries;
        if (c.ok)
            EXPECT_EQ(result["skipped"].size(), 4096u);
        else
            EXPECT_EQ(result["error"], "too many files in the zip");
    }
}

// The peak resident size of this process since the last reset.
std::int64_t peakKiB() {
    std::ifstream status("/proc/self/status");
    // "VmHWM:" is six characters long; stoll then passes over the blanks and stops before the
    // unit, so "VmHWM:   5120 kB" gives 5120.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    // The caller accepts only a start value above zero, so a missing line ends as a failed run and
    // not as a growth of nothing.
    return -1;
}

TEST_F(LibraryZip, ImportHoldsOneEntryInMemoryNotTheArchive) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so the peak counts every entry";
#endif
    // Together 32 MiB, well above the 12 MiB (three entries) allowed at the end, so holding the
    // whole archive cannot pass.
    constexpr std::size_t kEntries = 8, kEntryBytes = 4 << 20;
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(3);
    std::vector<CraftedEntry> entries;
    for (std::size_t i = 0; i < kEntries; ++i) {
        // The filling starts behind this opening, so the data still begins like a model. It is not
        // valid JSON as a whole, and the import is expected to take it, so recognising a model
        // must not depend on parsing the full file.
        std::string bytes = R"({"architecture": ")";
        bytes.resize(kEntryBytes);
        for (std::size_t b = 20; b < bytes.size(); ++b) bytes[b] = static_cast<char>(random());
        entries.push_back(storedEntry("Captures/big" + std::to_string(i) + ".nam", bytes));
    }
    const fs::path zip = crafted("Big.zip", entries);
    // Drops the test's own copies before the fork, so they are not part of the size the child
    // starts from.
    entries.clear();
    entries.shrink_to_fit();

    // Measured in a child of its own, whose peak can be reset to its present
    // size; the child's exit code tells the growth in MiB.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves only through _Exit: returning from here would run the fixture's destructors
    // and the remaining tests a second time in the copied process.
    if (pid == 0) {
        std::ofstream reset("/proc/self/clear_refs");
        // Writing 5 to clear_refs resets the peak on Linux. The flush makes the write happen now,
        // so a refusal is seen here and the reset comes before the first measurement.
        if (!(reset << "5" << std::flush)) std::_Exit(255);
        const std::int64_t before = peakKiB();
        const json result = importLibraryZip(zip);
        const std::int64_t grown = (peakKiB() - before) / 1024;
        const bool ok = before > 0 && result["ok"] == true && result["imported"].size() == kEntries;
        // An exit status keeps only eight bits: a growth of 260 MiB would arrive as 4 and pass.
        // The cap of 250 prevents that and stays clear of 254 for a failed import and 255 for a
        // failed reset.
        std::_Exit(ok ? static_cast<int>(std::min<std::int64_t>(grown, 250)) : 254);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Also fails when a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    const int grownMiB = WEXITSTATUS(status);
    if (grownMiB == 255) GTEST_SKIP() << "the peak resident size cannot be reset here";
    ASSERT_NE(grownMiB, 254) << "the import failed";
    // One entry, the file it is compared with and libzip's buffers; the
    // archive is 32 MiB.
    EXPECT_LE(grownMiB, 3 * static_cast<int>(kEntryBytes >> 20)) << "MiB";
}

// A missing file and a folder share one error, because neither can be read; a readable file with
// other content gets its own.
TEST_F(LibraryZip, ArchiveLevelFailures) {
    EXPECT_EQ(importLibraryZip(outside / "missing.zip")["error"], "the zip could not be read");
    EXPECT_EQ(importLibraryZip(outside.write("bad.zip", "PK but not a zip"))["error"], "not a zip file");
    fs::create_directories(outside / "folder.zip");
    EXPECT_EQ(importLibraryZip(outside / "folder.zip")["error"], "the zip could not be read");
    // A sound archive, so the missing library folder is the only thing left to fail. It is built
    // before the variables are removed.
    const fs::path zip = archive("ok.zip", {{"Captures/a.nam", kNam}});
    ScopedEnv noLibrary("VESH_LIBRARY_DIR", std::nullopt);
    ScopedEnv noHome("HOME", std::nullopt);
    ScopedEnv noDocuments("XDG_DOCUMENTS_DIR", std::nullopt);
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    // If a library folder is still found some other way, the import would succeed and write into
    // it, so the test stops first.
    if (!libraryRoot().empty()) GTEST_SKIP() << "a Documents folder is still found";
    const json result = importLibraryZip(zip);
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["error"], "no library folder (Documents not found)");
}

TEST_F(LibraryZip, DeclaredSizesAreCheckedBeforeUnpacking) {
    CraftedEntry huge = storedEntry("Captures/huge.nam", kNam);
    // One byte above 256 MiB, while the data behind it is only the small model: the declared size
    // alone leads to the refusal.
    huge.size = 268435457;
    CraftedEntry longer = storedEntry("Captures/longer.nam", kNam);
    // Declares five bytes fewer than the data holds. The mismatch fails the entry, and no
    // shortened file is left in the library.
    longer.size = static_cast<std::int64_t>(kNam.size()) - 5;
    const json result = importLibraryZip(crafted("sizes.zip", {huge, longer, storedEntry("Captures/fine.nam", kNam)}));
    EXPECT_EQ(result["skipped"], json::array({{{"name", "Captures/huge.nam"}, {"reason", "too large"}},
                                              {{"name", "Captures/longer.nam"}, {"reason", "could not be extracted"}}}));
    EXPECT_EQ(result["imported"], json::array({{{"kind", "captures"}, {"rel", "fine.nam"}}}));
    EXPECT_FALSE(fs::exists(dir / "Captures/longer.nam"));
}

// Nine entries share one deflated block of 256 MiB zeros: 2 GiB are really
// unpacked, from an archive of a few hundred kilobytes.
TEST_F(LibraryZip, TotalOfUnpackedBytesIsLimited) {
    constexpr std::uint64_t kFull = 268435456;
    std::vector<CraftedEntry> entries;
    entries.push_back(vesh::test::zeroEntry("Captures/z0.nam", kFull));
    for (int i = 1; i < 7; ++i) {
        CraftedEntry alias = entries[0];
        alias.name = "Captures/z" + std::to_string(i) + ".nam";
        // Refers to z0 by its index in the list, so that entry has to stay first.
        alias.sameDataAs = 0;
        entries.push_back(alias);
    }
    // Brings the total to 7 x 256 MiB + 256 MiB - 4096 bytes, which is 4096 bytes below 2 GiB. The
    // next full entry goes past that, while the small model still fits in the remainder.
    entries.push_back(vesh::test::zeroEntry("Captures/almost.nam", kFull - 4096));
    CraftedEntry over = entries[0];
    over.name = "Captures/over.nam";
    over.sameDataAs = 0;
    entries.push_back(over);
    entries.push_back(storedEntry("Captures/small.nam", kNam));
    const json result = importLibraryZip(crafted("total.zip", entries));
    ASSERT_EQ(result["skipped"].size(), 9u);
    // These eight were unpacked and then refused for their content, and their bytes count towards
    // the total nonetheless.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(result["skipped"][i]["reason"], "not a NAM model") << i;
    // An entry of exactly 256 MiB passed above, so here it is the total that refuses it. It uses
    // up nothing and does not end the import, as small.nam after it shows.
    EXPECT_EQ(result["skipped"][8], json({{"name", "Captures/over.nam"}, {"reason", "too large"}}));
    EXPECT_EQ(result["imported"], json::array({{{"kind", "captures"}, {"rel", "small.nam"}}}));
}

TEST_F(LibraryZip, NoFreeNumberedName) {
    put("Captures/a.nam", kNam);
    // Numbering starts at 2 and ends at 9999, so this takes every candidate. Their content does
    // not matter, only that the names exist.
    for (int n = 2; n <= 9999; ++n) put("Captures/a (" + std::to_string(n) + ").nam", "");
    const json result = importLibraryZip(archive("clash.zip", {{"Captures/a.nam", kOtherNam}}));
    EXPECT_EQ(result["skipped"], json::array({{{"name", "Captures/a.nam"}, {"reason", "no free file name"}}}));
    // An empty path means that no name is free; a name not yet taken comes back unchanged.
    EXPECT_TRUE(uniqueFileName(dir / "Captures/a.nam").empty());
    EXPECT_EQ(uniqueFileName(dir / "Captures/b.nam"), dir / "Captures/b.nam");
}

// Unlike a model, a JSON file is not given a number when its name is taken by other content: the
// user's file stays and the entry is reported.
TEST_F(LibraryZip, DifferentJsonIsNotReplaced) {
    put("Captures/pack/info.json", R"({"mine": true})");
    const json result = importLibraryZip(archive("j.zip", {{"Captures/pack/info.json", R"({"theirs": true})"}}));
    EXPECT_EQ(result["skipped"],
              json::array({{{"name", "Captures/pack/info.json"}, {"reason", "a different file with this name exists"}}}));
    EXPECT_EQ(readFile(dir / "Captures/pack/info.json"), R"({"mine": true})");
}

}  // namespace
