/*
 * Checks how staging folders are named, numbered and purged under a temporary library. The fixture
 * points the library variable at its own folder and ages things in two ways: by setting write
 * times on disk, and by moving a fake clock that starts at the real time, so both can be compared.
 * The name counter is shared by the whole process, so the tests work from its current value and
 * not from a fixed number.
 */
#include "plugin/tone3000/staging_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>

#include "tests/plugin/tone3000/queue_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh::tone3000;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

class StagingFolders : public ::testing::Test {
protected:
    // Must stay the first member: the two initialisers below that use its path run in declaration
    // order.
    TempDir dir;
    ScopedEnv library{"VESH_LIBRARY_DIR", dir.path().string()};
    vesh::test::FakeQueueClock clock;
    fs::path incoming = dir / "Captures" / "Tone3000" / ".incoming";
};

TEST_F(StagingFolders, NamedByKindProcessAndCounter) {
    const fs::path drop = stagingFolder("drop", clock);
    const fs::path dl = stagingFolder("dl", clock);
    ASSERT_FALSE(drop.empty());
    ASSERT_FALSE(dl.empty());
    EXPECT_EQ(drop.parent_path(), incoming);
    EXPECT_EQ(stagingRoot(), incoming);
    const std::string pid = std::to_string(::getpid());
    // Read after both calls, so n is the number the second folder took. With the counter at 5
    // beforehand, drop gets 6, dl gets 7 and n is 7.
    const std::uint64_t n = stagingCounter.load();
    EXPECT_EQ(drop.filename().string(), "drop-" + pid + "-" + std::to_string(n - 1));
    EXPECT_EQ(dl.filename().string(), "dl-" + pid + "-" + std::to_string(n));
    EXPECT_TRUE(fs::is_directory(drop));
    EXPECT_TRUE(fs::is_empty(drop));
}

TEST_F(StagingFolders, TakenNamesAreSkipped) {
    const std::string pid = std::to_string(::getpid());
    // With the counter at 7, number 8 is taken by a folder and 9 by a plain file, so the new
    // folder must get 10.
    const std::uint64_t next = stagingCounter.load() + 1;
    fs::create_directories(incoming / ("dl-" + pid + "-" + std::to_string(next)));
    dir.write(fs::relative(incoming, dir.path()) / ("dl-" + pid + "-" + std::to_string(next + 1)), "a file");
    const fs::path made = stagingFolder("dl", clock);
    EXPECT_EQ(made.filename().string(), "dl-" + pid + "-" + std::to_string(next + 2));
}

TEST_F(StagingFolders, OldSubFoldersArePurgedLooseFilesStay) {
    const fs::path old = stagingFolder("dl", clock);
    const fs::path young = stagingFolder("drop", clock);
    dir.write(fs::relative(old, dir.path()) / "download.wav", "x");
    const fs::path loose = dir.write(fs::relative(incoming, dir.path()) / "note.txt", "keep");
    const auto now = fs::file_time_type::clock::now();
    // The times are set after the files are written, because adding a file to a folder renews the
    // folder's own write time. Five seconds past 24 hours is old enough to go; 23 hours is not.
    fs::last_write_time(old, now - std::chrono::hours(24) - std::chrono::seconds(5));
    fs::last_write_time(loose, now - std::chrono::hours(48));
    fs::last_write_time(young, now - std::chrono::hours(23));

    const fs::path fresh = stagingFolder("drop", clock);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::exists(loose));
    EXPECT_TRUE(fs::exists(fresh));

    // The clock alone ages folders as well.
    clock.advance(25 * 3600);
    // After 25 more hours young counts as 48 hours old and fresh as 25, so this call removes both.
    stagingFolder("dl", clock);
    EXPECT_FALSE(fs::exists(young));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(loose));
}

TEST_F(StagingFolders, NoLibraryGivesEmpty) {
    ScopedEnv noLibrary{"VESH_LIBRARY_DIR", std::nullopt};
    ScopedEnv noHome{"HOME", std::nullopt};
    ScopedEnv noDocs{"XDG_DOCUMENTS_DIR", std::nullopt};
    ScopedEnv noConfig{"XDG_CONFIG_HOME", std::nullopt};
    if (!OlvarenVesh::libraryRoot().empty()) GTEST_SKIP() << "a Documents folder is still found without HOME";
    EXPECT_TRUE(stagingFolder("drop", clock).empty());
}

}  // namespace
