/*
 * Runs downloaded files through importDownloadedFile against a temporary library and checks both
 * the JSON result and the files on disk. Each fixture test writes its input to a staging folder,
 * as plain bytes, a ZipWriter archive or a crafted archive, and imports it from there. The cases
 * cover naming and folders, licence texts, refusals and size limits, then failed writes and races
 * for one file name. The last test checks the two file name predicates without any files.
 */
#include "plugin/library/download_import.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/library/zip_writer.h"
#include "tests/plugin/library/crafted_zip.h"
#include "tests/support/forked_children.h"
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

// Two small models that both pass the content check but differ in bytes, so a test can tell
// "already there" from "same name, other content".
const std::string kNam = R"({"architecture": "WaveNet", "weights": []})";
const std::string kOtherNam = R"({"architecture": "LSTM", "weights": [1]})";
// The length is given because the literal holds NUL bytes; without it the string would end after
// five characters.
const std::string kWav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16);

// Staging lies outside the library, so counting files below captures or irs never counts the
// input.
class DownloadImport : public ::testing::Test {
protected:
    TempDir dir;
    TempDir staging;
    // Declared after dir because its value is read from dir while the members are initialised in
    // order; captures and irs depend on dir in the same way.
    ScopedEnv library{"VESH_LIBRARY_DIR", dir.path().string()};
    fs::path captures = dir / "Captures";
    fs::path irs = dir / "IRs";

    // The name serves both as the staged file's name and as the download name, so its extension
    // decides how the bytes are treated.
    json importBytes(const std::string& name, const std::string& bytes, const std::string& how = "drop") const {
        const fs::path file = staging.write(name, bytes);
        return importDownloadedFile(file, {how, "", "", name}, ImportLimits{});
    }
    // For well-formed archives; a writer failure is reported by EXPECT but does not stop the
    // import.
    json importZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) const {
        ZipWriter writer;
        EXPECT_TRUE(writer.open());
        for (const auto& [entry, bytes] : entries) EXPECT_TRUE(writer.add(entry, bytes));
        std::string zip;
        EXPECT_TRUE(writer.finish(zip));
        return importBytes(name, zip);
    }
    json importCrafted(const std::string& name, const std::vector<CraftedEntry>& entries) const {
        return importBytes(name, craftZip(entries));
    }
    // Flattens the skipped list to "name: reason" strings and keeps its order, so comparing
    // vectors also checks the order.
    static std::vector<std::string> reasons(const json& result) {
        std::vector<std::string> out;
        for (const auto& s : result["skipped"]) out.push_back(s["name"].get<std::string>() + ": " + s["reason"].get<std::string>());
        return out;
    }
    // Uses the error_code overloads, so a folder that does not exist counts as 0 files instead of
    // throwing.
    static std::size_t filesBelow(const fs::path& folder) {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            n += it->is_regular_file() ? 1 : 0;
        return n;
    }
};

// The second import of the same bytes must add nothing: no numbered copy and no second record.
TEST_F(DownloadImport, SingleCaptureThenTheSameAgain) {
    const json first = importBytes("Clean.nam", kNam);
    const json expected = {{"ok", true},
                           {"name", "Clean.nam"},
                           {"how", "drop"},
                           {"pack", "Imported"},
                           {"kind", "captures"},
                           {"folder", "Tone3000/Imported"},
                           {"captures", {"Tone3000/Imported/Clean.nam"}},
                           {"irs", json::array()},
                           {"licences", json::array()},
                           {"existing", 0},
                           {"skipped", json::array()},
                           {"sidecars", {"Captures/Tone3000/Imported/Clean.nam.tone3000.json"}},
                           {"summary", "Clean.nam: 1 capture \u2192 Captures/Tone3000/Imported"}};
    // Compares the whole object, so an unexpected extra key, such as an error on success, fails as
    // well.
    EXPECT_EQ(first, expected);
    const fs::path pack = captures / "Tone3000/Imported";
    EXPECT_EQ(readFile(pack / "Clean.nam"), kNam);
    const json record = json::parse(readFile(pack / "Clean.nam.tone3000.json"));
    EXPECT_EQ(record["schema"], "vesh.tone3000-source/1");
    EXPECT_EQ(record["downloadName"], "Clean.nam");
    ASSERT_EQ(record["files"].size(), 1u);
    EXPECT_EQ(record["files"][0]["rel"], "Tone3000/Imported/Clean.nam");
    EXPECT_EQ(record["files"][0]["existing"], false);

    const json again = importBytes("Clean.nam", kNam);
    EXPECT_EQ(again["ok"], true);
    EXPECT_EQ(again["existing"], 1);
    EXPECT_EQ(again["captures"], json::array());
    EXPECT_EQ(again["sidecars"], json::array());
    EXPECT_EQ(again["summary"], "Clean.nam: already in the library (Captures/Tone3000/Imported)");
    // The capture and the single record beside it.
    EXPECT_EQ(filesBelow(pack), 2u);
}

// A file that is already there raises existing but is left out of captures, so the list names only
// b.nam.
TEST_F(DownloadImport, SummaryCountsNewFilesAndThoseAlreadyThere) {
    importZip("mix.zip", {{"a.nam", kNam}});
    const json mixed = importZip("mix.zip", {{"a.nam", kNam}, {"b.nam", kOtherNam}});
    EXPECT_EQ(mixed["existing"], 1);
    EXPECT_EQ(mixed["captures"], json::array({"Tone3000/mix/b.nam"}));
    EXPECT_EQ(mixed["summary"], "mix.zip: 1 capture \u2192 Captures/Tone3000/mix, 1 already there");
}

// The number goes before the extension of the capture, "Clean (2).nam", but after the full
// download name in the record, "Clean.nam (2).tone3000.json".
TEST_F(DownloadImport, SameNameOtherContentGetsNumberedNames) {
    importBytes("Clean.nam", kNam);
    const json second = importBytes("Clean.nam", kOtherNam);
    EXPECT_EQ(second["captures"], json::array({"Tone3000/Imported/Clean (2).nam"}));
    EXPECT_EQ(second["existing"], 0);
    EXPECT_EQ(second["sidecars"], json::array({"Captures/Tone3000/Imported/Clean.nam (2).tone3000.json"}));
    EXPECT_EQ(readFile(captures / "Tone3000/Imported/Clean.nam"), kNam);
    EXPECT_EQ(readFile(captures / "Tone3000/Imported/Clean (2).nam"), kOtherNam);
}

// The shared top folder is dropped although its case differs between entries (Pack, pack, PACK),
// while Cab below it stays. As the zip holds both kinds, the one LICENSE is copied into both
// libraries.
TEST_F(DownloadImport, ZipInOneTopFolderLandsInThePackFolders) {
    const json result = importZip("pack.zip", {{"Pack/a.nam", kNam},
                                               {"pack/b.nam", kOtherNam},
                                               {"PACK/Cab/ir.wav", kWav},
                                               {"Pack/LICENSE", "free to use"},
                                               {"Pack/notes.pdf", "%PDF"}});
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["pack"], "pack");
    EXPECT_EQ(result["captures"], json::array({"Tone3000/pack/a.nam", "Tone3000/pack/b.nam"}));
    EXPECT_EQ(result["irs"], json::array({"Tone3000/pack/Cab/ir.wav"}));
    EXPECT_EQ(result["licences"], json::array({"Captures/Tone3000/pack/LICENSE", "IRs/Tone3000/pack/LICENSE"}));
    EXPECT_EQ(reasons(result), std::vector<std::string>{"Pack/notes.pdf: not a .nam / .wav file"});
    EXPECT_EQ(result["sidecars"], json::array({"Captures/Tone3000/pack/pack.zip.tone3000.json",
                                               "IRs/Tone3000/pack/pack.zip.tone3000.json"}));
    EXPECT_EQ(result["summary"],
              "pack.zip: 2 captures + 1 IR \u2192 Tone3000/pack (Captures and IRs), licence / readme kept, 1 other "
              "file skipped");
    EXPECT_EQ(readFile(irs / "Tone3000/pack/LICENSE"), "free to use");
    const json record = json::parse(readFile(irs / "Tone3000/pack/pack.zip.tone3000.json"));
    // Two captures, one IR and the two copies of LICENSE make five rows; the skipped PDF has none.
    // Row 2 is the IR and row 3 the licence copy among the captures.
    ASSERT_EQ(record["files"].size(), 5u);
    EXPECT_EQ(record["files"][3]["kind"], "licence");
    EXPECT_EQ(record["files"][3]["library"], "captures");
    // The origin keeps the path as the zip spells it, with the top folder that the target path has
    // lost.
    EXPECT_EQ(record["files"][2]["from"], "PACK/Cab/ir.wav");
}

// In two.zip the top folders differ, and in top.zip y.nam lies outside A, so nothing is dropped.
// In deep.zip only one level goes: A and a count as the same folder, and B stays although both
// entries share it too.
TEST_F(DownloadImport, FoldersAreKeptUnlessAllShareOne) {
    struct Case {
        const char* zip;
        std::vector<std::string> entries;
        json captures;
    };
    const Case cases[] = {
        {"two.zip", {"A/x.nam", "B/y.nam"}, {"Tone3000/two/A/x.nam", "Tone3000/two/B/y.nam"}},
        {"top.zip", {"A/x.nam", "y.nam"}, {"Tone3000/top/A/x.nam", "Tone3000/top/y.nam"}},
        {"deep.zip", {"A/B/x.nam", "a/B/y.nam"}, {"Tone3000/deep/B/x.nam", "Tone3000/deep/B/y.nam"}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> entries;
        // Both files hold the same bytes, so this also shows that equal content under another path
        // is still imported and not counted as existing.
        for (const auto& e : c.entries) entries.emplace_back(e, kNam);
        EXPECT_EQ(importZip(c.zip, entries)["captures"], c.captures) << c.zip;
    }
}

// The bad entry comes after a good one, yet nothing may be written, so all paths have to be
// checked before the first write. The error names the first bad path only, although other:x.nam is
// refused as well.
TEST_F(DownloadImport, OneUnsafeEntryStopsTheWholeZip) {
    // The drive-like "a:" makes it unsafe, and the length shows that the message cuts the name to
    // 80 bytes: "a:" and 78 times b.
    const std::string longUnsafe = "a:" + std::string(200, 'b') + ".nam";
    struct Case {
        std::string bad;
        std::string shown;
    };
    const Case cases[] = {{"x/../../x.nam", "x/../../x.nam"}, {"C:/x.nam", "C:/x.nam"}, {longUnsafe, longUnsafe.substr(0, 80)}};
    for (const auto& c : cases) {
        const json result = importCrafted("u.zip", {storedEntry("good.nam", kNam), storedEntry("notes.pdf", "x"),
                                                    storedEntry(c.bad, kNam), storedEntry("other:x.nam", kNam)});
        EXPECT_EQ(result["ok"], false);
        // Stays empty although notes.pdf would be listed in an accepted zip.
        EXPECT_EQ(result["skipped"], json::array());
        EXPECT_EQ(result["error"], "the zip has unsafe paths (" + c.shown + "): nothing was imported");
        EXPECT_EQ(result["summary"], "u.zip: not imported -- " + result["error"].get<std::string>());
    }
    // Checked after all cases, so none of them may have created even the target folder.
    EXPECT_FALSE(fs::exists(captures / "Tone3000"));
}

// Both limits are tested on either side of the edge: 2000 entries pass and 2001 fail, 1024 MB in
// total passes and more fails.
TEST_F(DownloadImport, EntryCountAndUnpackedTotalAreLimited) {
    for (const int count : {2000, 2001}) {
        std::vector<CraftedEntry> entries{storedEntry("a.nam", kNam)};
        // Starts at 1 because a.nam is already in the list; with a count of 2000 that leaves 1999
        // text files, each skipped with a reason.
        for (int i = 1; i < count; ++i) entries.push_back(storedEntry("n" + std::to_string(i) + ".txt", ""));
        const json result = importCrafted("many.zip", entries);
        if (count == 2000) {
            EXPECT_EQ(result["ok"], true);
            EXPECT_EQ(result["skipped"].size(), 1999u);
        } else {
            EXPECT_EQ(result["error"], "the zip has too many entries (2001)");
        }
    }
    struct Case {
        int entries;
        const char* error;
    };
    // Each entry claims 256 MiB. Four make exactly 1024 MiB and pass the total check, then fail
    // one by one because their data is shorter than claimed; five claim 1280 MiB and the zip is
    // refused as a whole.
    for (const Case c : {Case{4, "none of its .nam / .wav files could be used"},
                         Case{5, "the zip unpacks to more than 1024 MB"}}) {
        std::vector<CraftedEntry> entries;
        for (int i = 0; i < c.entries; ++i) {
            CraftedEntry e = storedEntry("big" + std::to_string(i) + ".nam", kNam);
            // Only the header claims this size, so the test needs neither the memory nor the time
            // for real data.
            e.size = 268435456;
            entries.push_back(e);
        }
        EXPECT_EQ(importCrafted("big.zip", entries)["error"], c.error) << c.entries;
    }
}

// Two kinds of entry are kept apart: system junk and plain folders vanish without a word, while
// links, encrypted entries, unknown methods and nested archives are reported with a reason.
// Neither kind stops a.nam from being imported.
TEST_F(DownloadImport, JunkIsIgnoredAndOddEntriesAreSkipped) {
    CraftedEntry link = storedEntry("link.nam", "a.nam");
    // The upper 16 bits hold the Unix mode: 0xA000 marks a symbolic link and 0x1FF is permission
    // 0777. The data of such an entry is the link's target.
    link.externalAttributes = 0xA1FFu << 16;
    CraftedEntry encrypted = storedEntry("enc.nam", kNam);
    // Bit 0 of the ZIP flags marks an entry as encrypted; the data itself stays plain, so the flag
    // alone must decide.
    encrypted.flags = 1;
    CraftedEntry ppmd = storedEntry("odd.nam", kNam);
    ppmd.method = 98;
    const json result = importCrafted(
        "junk.zip", {storedEntry("__MACOSX/._a.nam", kNam), storedEntry("._x.nam", kNam),
                     storedEntry("sub/.DS_Store", "x"), storedEntry("Thumbs.db", "x"), storedEntry("desktop.ini", "x"),
                     storedEntry("folder/", ""), link, encrypted, ppmd, storedEntry("inner.zip", "PK"),
                     storedEntry("x.rar", "R"), storedEntry("y.7z", "7"), storedEntry("a.nam", kNam)});
    EXPECT_EQ(result["ok"], true);
    const std::vector<std::string> expected = {"link.nam: a symbolic link",
                                               "enc.nam: encrypted",
                                               "odd.nam: unsupported compression",
                                               "inner.zip: an archive inside the zip (not unpacked)",
                                               "x.rar: an archive inside the zip (not unpacked)",
                                               "y.7z: an archive inside the zip (not unpacked)"};
    EXPECT_EQ(reasons(result), expected);
    // Searches the whole result as text, so junk names may not turn up in any field, not just in
    // skipped.
    const std::string text = result.dump();
    for (const char* junk : {"MACOSX", "._", "DS_Store", "Thumbs", "desktop.ini"})
        EXPECT_EQ(text.find(junk), std::string::npos) << junk;
    EXPECT_EQ(result["captures"], json::array({"Tone3000/junk/a.nam"}));
}

// A licence text follows the files it comes with: only into the libraries the zip has files for,
// and never as an import of its own.
TEST_F(DownloadImport, LicenceTexts) {
    const json irsOnly = importZip("irs.zip", {{"r.wav", kWav}, {"LICENSE", "text"}});
    EXPECT_EQ(irsOnly["kind"], "irs");
    EXPECT_EQ(irsOnly["licences"], json::array({"IRs/Tone3000/irs/LICENSE"}));
    EXPECT_EQ(irsOnly["summary"], "irs.zip: 1 IR \u2192 IRs/Tone3000/irs, licence / readme kept");
    EXPECT_FALSE(fs::exists(captures / "Tone3000/irs"));

    EXPECT_EQ(importZip("readme.zip", {{"README.md", "hi"}})["error"], "no .nam or .wav files in the zip");

    // The length of 3 keeps the NUL byte in the string; that byte is what makes the file count as
    // no text, while a.nam is still imported.
    const json binary = importZip("bin.zip", {{"a.nam", kNam}, {"LICENSE.txt", std::string("a\0b", 3)}});
    EXPECT_EQ(reasons(binary), std::vector<std::string>{"LICENSE.txt: not a text file"});
    EXPECT_EQ(binary["licences"], json::array());

    // Everything already there but a new readme: the record is still written.
    importZip("again.zip", {{"a.nam", kNam}});
    const json readme = importZip("again.zip", {{"a.nam", kNam}, {"README.md", "new"}});
    EXPECT_EQ(readme["existing"], 1);
    EXPECT_EQ(readme["licences"], json::array({"Captures/Tone3000/again/README.md"}));
    // Numbered because the first import of again.zip already left a record under the plain name.
    EXPECT_EQ(readme["sidecars"], json::array({"Captures/Tone3000/again/again.zip (2).tone3000.json"}));
}

// A bad single file puts its reason in error, while inside a zip the same reason goes to skipped
// and the good files still arrive.
TEST_F(DownloadImport, ContentAndSizeTests) {
    const json single = importBytes("bad.wav", "nope");
    EXPECT_EQ(single["error"], "not a WAV file");
    EXPECT_EQ(single["summary"], "bad.wav: not imported -- not a WAV file");
    // A RIFF file of another form (an AVI, say) is no WAV file either.
    EXPECT_EQ(importBytes("riff.wav", std::string("RIFF\x24\0\0\0AVI LIST", 16))["error"], "not a WAV file");
    EXPECT_EQ(importBytes("bad.nam", "[1]")["error"], "not a NAM model");
    EXPECT_FALSE(fs::exists(irs / "Tone3000"));

    CraftedEntry exact = storedEntry("exact.nam", kNam);
    // 256 MiB, the largest size allowed for one entry: it passes the size check and fails only on
    // unpacking, as the data is far shorter. One byte more, in over, is refused for its size.
    exact.size = 268435456;
    CraftedEntry over = storedEntry("over.nam", kNam);
    over.size = 268435457;
    CraftedEntry longer = storedEntry("longer.nam", kNam);
    // The opposite lie: the header says 10 bytes and the data has 42, so the entry must be refused
    // and not cut to 10.
    longer.size = 10;
    const json zipped = importCrafted("mixed.zip", {storedEntry("bad.wav", "nope"), exact, over, longer,
                                                    storedEntry("good.nam", kNam)});
    EXPECT_EQ(zipped["ok"], true);
    // The order shows two passes: over.nam is refused from its declared size before the others are
    // unpacked, so it comes ahead of bad.wav, which stands first in the zip.
    const std::vector<std::string> expected = {"over.nam: too large", "bad.wav: not a WAV file",
                                               "exact.nam: could not be unpacked (damaged?)",
                                               "longer.nam: could not be unpacked (damaged?)"};
    EXPECT_EQ(reasons(zipped), expected);
    EXPECT_EQ(zipped["captures"], json::array({"Tone3000/mixed/good.nam"}));
    EXPECT_FALSE(fs::exists(captures / "Tone3000/mixed/longer.nam"));
}

// With an empty download name the staged file's own name is used. A refused import still has to
// return the full set of keys, so that a reader of the result need not test for them.
TEST_F(DownloadImport, NamesAndRefusals) {
    const fs::path staged = staging.write("Staged.nam", kNam);
    const json unnamed = importDownloadedFile(staged, {"file", "", "", ""}, ImportLimits{});
    EXPECT_EQ(unnamed["name"], "Staged.nam");
    EXPECT_EQ(unnamed["captures"], json::array({"Tone3000/Imported/Staged.nam"}));

    const json other = importBytes("x.txt", "text");
    EXPECT_EQ(other["error"], "not a .nam, .wav or .zip file");
    for (const char* key : {"ok", "name", "how", "pack", "kind", "folder", "captures", "irs", "licences", "existing",
                            "skipped", "sidecars", "error", "summary"})
        EXPECT_TRUE(other.contains(key)) << key;

    const json missing = importDownloadedFile(staging / "gone.nam", {"drop", "", "", "gone.nam"}, ImportLimits{});
    EXPECT_EQ(missing["error"], "the file could not be read");
    EXPECT_EQ(importBytes("notzip.zip", "garbage")["error"], "not a valid zip file");

    std::string out;
    // A folder with an importable extension, so the name check passes and the read itself has to
    // refuse it.
    fs::create_directories(staging / "folder.nam");
    EXPECT_FALSE(readFileBounded(staging / "folder.nam", out, 1 << 20));
    EXPECT_EQ(importDownloadedFile(staging / "folder.nam", {"drop", "", "", ""}, ImportLimits{})["error"],
              "the file could not be read");
}

// Makes the write fail halfway through a file size limit, then checks that neither the part file,
// nor the capture, nor a record is left behind.
TEST_F(DownloadImport, FailedWriteLeavesNoPartFile) {
    // Long enough to pass the 1024 byte limit set below, and still accepted as a model, so the
    // import gets as far as writing.
    const std::string big = R"({"architecture": "x", "pad": ")" + std::string(8192, 'p') + "\"}";
    // The input is staged before the limit is set, or this write would fail as well.
    const fs::path staged = staging.write("Big.nam", big);
    fs::create_directories(captures / "Tone3000/Imported");
    json result;
    {
        struct sigaction ignore {}, old {};
        // By default SIGXFSZ ends the process when a write crosses the limit; ignored, the write
        // returns an error that the import can handle.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
        // without extra rights.
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        result = importDownloadedFile(staged, {"drop", "", "", "Big.nam"}, ImportLimits{});
        // The limit goes back first and the signal handler after it, so no write can meet the
        // limit with the default action. The checks follow later, as their own output may go to a
        // file.
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &old, nullptr);
    }
    EXPECT_EQ(result["error"], "the file could not be written");
    EXPECT_EQ(reasons(result), std::vector<std::string>{"Big.nam: could not be written"});
    EXPECT_EQ(filesBelow(captures), 0u);
}

// The path the hook has taken; while it is empty the hook has not fired yet.
fs::path gHookTarget;
// Plays another program that creates the target just before the import moves its file there. It
// acts once, on the first .nam target, so the next try under a numbered name succeeds and the JSON
// record is left alone.
void putTheirsAtNam(const fs::path& target) {
    if (target.extension() != ".nam" || !gHookTarget.empty()) return;
    gHookTarget = target;
    std::ofstream(target, std::ios::binary) << "theirs";
}

// The import has to notice at the moment of the move that the name is taken, keep the foreign file
// and go on to "Clean (2).nam".
TEST_F(DownloadImport, FileCreatedBeforeTheMoveIsKept) {
    // The variable outlives a test run, so it is cleared for the hook to fire again when tests are
    // repeated in one process.
    gHookTarget.clear();
    setImportMoveHook(&putTheirsAtNam);
    const json result = importBytes("Clean.nam", kNam);
    // Taken out before the checks, so that it cannot reach into later tests.
    setImportMoveHook(nullptr);
    EXPECT_EQ(result["captures"], json::array({"Tone3000/Imported/Clean (2).nam"}));
    EXPECT_EQ(gHookTarget, captures / "Tone3000/Imported/Clean.nam");
    EXPECT_EQ(readFile(captures / "Tone3000/Imported/Clean.nam"), "theirs");
    EXPECT_EQ(readFile(captures / "Tone3000/Imported/Clean (2).nam"), kNam);
    EXPECT_FALSE(fs::exists(captures / "Tone3000/Imported/Clean.nam.part"));
}

// Two child processes write different bytes to the same wanted name at once. Both must succeed,
// each with a whole file of its own, in 30 rounds because the outcome depends on timing.
TEST_F(DownloadImport, TwoProcessesWritingOneNameBothSucceed) {
    const fs::path folder = captures / "Tone3000/Pack";
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const fs::path wanted = folder / ("Same " + std::to_string(round) + ".nam");
        const bool bothWritten = vesh::test::runInChildrenAtOnce(2, [&](int child) {
            // A copy for each child, because writeFileViaPart changes it to the name really used;
            // reading back through it compares the child's own file.
            fs::path target = wanted;
            const std::string bytes(1 << 20, static_cast<char>('a' + child));
            return writeFileViaPart(target, bytes) && readFile(target) == bytes;
        });
        EXPECT_TRUE(bothWritten);
        fs::path second = wanted;
        second.replace_filename("Same " + std::to_string(round) + " (2).nam");
        // Either child may win the plain name, so the first letters are sorted: "ab" and "ba" both
        // count, while "aa" would mean that one child's data was lost.
        std::string both = readFile(wanted).substr(0, 1) + readFile(second).substr(0, 1);
        std::sort(both.begin(), both.end());
        EXPECT_EQ(both, "ab");
    }
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

// Case is ignored and only the last extension counts, so x.nam.txt is not importable. A licence
// name needs a text-like extension or none: license.pdf fails, and readme.nam is a model, not a
// licence. A bare ".nam" has no stem and is refused.
TEST(DownloadImportNames, LicenceAndImportableNames) {
    struct Case {
        const char* name;
        bool licence;
        bool importable;
    };
    const Case cases[] = {
        {"LICENSE", true, false},        {"COPYING", true, false},       {"NOTICE", true, false},
        {"Read Me.txt", true, false},    {"my-licence.md", true, false}, {"license.pdf", false, false},
        {"dir/EULA.rtf", true, false},   {"notes.txt", false, false},    {"Amp.NAM", false, true},
        {"ir.Wav", false, true},         {"pack.ZIP", false, true},      {".nam", false, false},
        {"readme.nam", false, true},     {"x.nam.txt", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isLicenceSidecar(c.name), c.licence) << c.name;
        EXPECT_EQ(isImportableFileName(c.name), c.importable) << c.name;
    }
}

}  // namespace
