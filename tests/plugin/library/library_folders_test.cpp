/*
 * Checks the rules that decide where the library lies and which paths, kinds and extensions belong
 * to it, and then the helpers that read, write and time-stamp its files. Most of the path rules
 * run through tables of inputs with the expected answer. The root tests set environment variables
 * in nested scopes, the inner value standing in front of the outer one. The file helpers work in a
 * temporary folder, where a refused read or write must show in the return value.
 */
#include "plugin/library/library_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/library/library_files.h"
#include "plugin/library/utc_time.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

TEST(LibraryFolders, SafeRelativePaths) {
    struct Case {
        const char* rel;
        bool safe;
    };
    // Only a whole ".." element is refused, so "..x" passes, as do "." and doubled slashes. A
    // backslash or a colon is refused wherever it stands, which also covers drive letters.
    const Case cases[] = {{"", true},        {"a/./b", true},  {"a//b", true},  {"..x/y.nam", true},
                          {"a/b.nam", true}, {"a/../b", false}, {"../b", false}, {"..", false},
                          {"a\\b", false},   {"/a", false},     {"\\a", false},  {"C:/a", false},
                          {"a:b", false},    {"a\\b/c", false}};
    for (const auto& c : cases) EXPECT_EQ(isSafeRelativePath(c.rel), c.safe) << c.rel;
}

TEST(LibraryFolders, KindWordsAndKeys) {
    struct Case {
        const char* text;
        bool ok;
        LibraryKind kind;
    };
    const Case cases[] = {{"captures", true, kLibraryCaptures}, {"capture", true, kLibraryCaptures},
                          {"irs", true, kLibraryIrs},           {"ir", true, kLibraryIrs},
                          {"Captures", false, 0},               {"IR", false, 0},
                          {"", false, 0}};
    for (const auto& c : cases) {
        // No kind in the table has the value 7, so finding it afterwards shows that a refused word
        // leaves the output untouched. The words are matched with their exact case.
        LibraryKind kind = 7;
        EXPECT_EQ(parseLibraryKind(c.text, kind), c.ok) << c.text;
        EXPECT_EQ(kind, c.ok ? c.kind : 7) << c.text;
    }
    EXPECT_EQ(libraryItemKey(kLibraryCaptures, "Amps/Clean.nam"), "captures/Amps/Clean.nam");
    EXPECT_EQ(libraryItemKey(kLibraryIrs, "A/../b.WAV"), "irs/A/../b.WAV");  // unchanged
}

TEST(LibraryFolders, ExtensionTest) {
    struct Case {
        LibraryKind kind;
        const char* path;
        bool match;
    };
    // Only the last extension counts, in any letter case, so "amp.nam.txt" is no capture. ".nam"
    // is a name without an extension, as std::filesystem also sees it.
    const Case cases[] = {{kLibraryCaptures, "Amp.NAM", true}, {kLibraryCaptures, "a/b.nam", true},
                          {kLibraryCaptures, "amp.nam.txt", false}, {kLibraryCaptures, ".nam", false},
                          {kLibraryCaptures, "x.wav", false}, {kLibraryIrs, "x.Wav", true},
                          {kLibraryIrs, "x.nam", false}, {kLibraryIrs, "..", false}};
    for (const auto& c : cases) EXPECT_EQ(hasKindExtension(c.kind, c.path), c.match) << c.path;
}

TEST(LibraryFolders, RootFromTheEnvironmentOrDocuments) {
    TempDir home;
    ScopedEnv homeVar{"HOME", home.path().string()};
    // Points at a folder that does not exist, so that no desktop setting of the machine running
    // the test can move the expected Documents folder.
    ScopedEnv config{"XDG_CONFIG_HOME", (home / "no-config").string()};
    const fs::path documentsDefault = home / "Documents" / "OlvarenVesh";

    ScopedEnv lib{"VESH_LIBRARY_DIR", "/srv/Lib"};
    EXPECT_EQ(libraryRoot(), fs::path("/srv/Lib"));
    EXPECT_EQ(libraryKindFolder(kLibraryCaptures), fs::path("/srv/Lib/Captures"));
    EXPECT_EQ(libraryKindFolder(kLibraryIrs), fs::path("/srv/Lib/IRs"));
    EXPECT_EQ(libraryMetaPath(), fs::path("/srv/Lib/Library/library.json"));
    {
        ScopedEnv relative{"VESH_LIBRARY_DIR", "rel/lib"};
        EXPECT_EQ(libraryRoot(), fs::path("rel/lib"));  // used unchanged
    }
    {
        // The slash and 4094 letters make 4095 characters, the longest value accepted.
        ScopedEnv longest{"VESH_LIBRARY_DIR", "/" + std::string(4094, 'x')};
        EXPECT_EQ(libraryRoot().native().size(), 4095u);
    }
    // A value of 4096 characters or an empty one is passed over as if it were not set, and the
    // root falls back to the documents folder.
    for (const std::string& value : {std::string("/") + std::string(4095, 'x'), std::string()}) {
        ScopedEnv ignored{"VESH_LIBRARY_DIR", value};
        EXPECT_EQ(libraryRoot(), documentsDefault) << value.size();
    }
    {
        ScopedEnv none{"VESH_LIBRARY_DIR", std::nullopt};
        ScopedEnv noHome{"HOME", std::nullopt};
        EXPECT_TRUE(libraryRoot().empty());
        // Without a root the derived paths must be empty too. Appending to an empty root would
        // give "IRs", a path relative to the working directory.
        EXPECT_TRUE(libraryKindFolder(kLibraryIrs).empty());
        EXPECT_TRUE(libraryMetaPath().empty());
    }
}

TEST(LibraryFiles, LimitedReadsOfRegularFilesOnly) {
    TempDir dir;
    const auto file = dir.write("f.bin", "12345");
    std::string out;
    EXPECT_TRUE(readFileLimited(file, out, 5));
    EXPECT_EQ(out, "12345");
    // The limit is inclusive: five bytes fit a limit of 5, while a limit of 4 fails the read and
    // does not return a shortened text.
    EXPECT_FALSE(readFileLimited(file, out, 4));
    // A limit of 0 still admits an empty file, and the string must not keep what an earlier read
    // left in it.
    EXPECT_TRUE(readFileLimited(dir.write("empty.bin", ""), out, 0));
    EXPECT_TRUE(out.empty());
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(readFileLimited(dir / "folder", out, 1u << 30));
    EXPECT_FALSE(readFileLimited(dir / "missing", out, 100));
    fs::create_symlink(file, dir / "link.bin");
    EXPECT_TRUE(readFileLimited(dir / "link.bin", out, 5));
    EXPECT_EQ(out, "12345");
}

TEST(LibraryFiles, AtomicWritesCreateFoldersAndLeaveNoTemporaryFile) {
    TempDir dir;
    const auto file = dir / "a" / "b" / "x.json";
    EXPECT_TRUE(writeFileAtomically(file, "one", 3));
    EXPECT_TRUE(writeFileAtomically(file, "second", 6));
    EXPECT_EQ(vesh::test::readFile(file), "second");
    // A null pointer is accepted together with length 0 and gives an empty file.
    EXPECT_TRUE(writeFileAtomically(dir / "empty", nullptr, 0));
    EXPECT_EQ(fs::file_size(dir / "empty"), 0u);

    fs::create_directories(dir / "taken" / "inner");  // a folder cannot be replaced by a file
    EXPECT_FALSE(writeFileAtomically(dir / "taken", "x", 1));
    dir.write("blocker", "file");  // a file where a parent folder should be
    EXPECT_FALSE(writeFileAtomically(dir / "blocker" / "x", "x", 1));
    // The walk comes last so that it covers the failed writes as well as the successful ones.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST(LibraryFiles, UtcTimestampForm) {
    const std::string stamp = utcTimestamp();
    ASSERT_EQ(stamp.size(), 20u) << stamp;
    // The form is YYYY-MM-DDTHH:MM:SSZ, 20 characters, with dashes at 4 and 7. Its fixed width
    // lets stamps be compared as plain text, as the year is below.
    for (std::size_t i : {4u, 7u}) EXPECT_EQ(stamp[i], '-');
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[13], ':');
    EXPECT_EQ(stamp[19], 'Z');
    EXPECT_GE(stamp.substr(0, 4), "2024");
    EXPECT_EQ(isoUtcNow().size(), 20u);
}

}  // namespace
