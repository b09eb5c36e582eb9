/*
 * Checks that seedStarterRigs copies the starter presets into the user's "Starter Rigs" folder
 * once. It returns the number of files copied, or -1 when it declines to seed at all. A marker
 * file in the user root records the seeding and blocks a repeat until it is deleted. Each test
 * builds its own source and user folders in a temporary directory.
 */
#include "plugin/presets/starter_rigs.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::readFile;
using vesh::test::TempDir;

TEST(StarterRigs, SeedsOnceUntilTheMarkerIsDeleted) {
    TempDir dir;
    dir.write("starter/Clean.veshpreset", "clean");
    // The extension counts in any case and the name is copied as it stands. The text file and the
    // subfolder are there to be left out.
    dir.write("starter/Lead.VESHPRESET", "lead");
    dir.write("starter/readme.txt", "no preset");
    dir.write("starter/sub/Deep.veshpreset", "deeper");
    const fs::path user = dir / "user";
    const fs::path rigs = user / "Starter Rigs";

    EXPECT_EQ(seedStarterRigs(user, dir / "starter"), 2);
    EXPECT_EQ(readFile(rigs / "Clean.veshpreset"), "clean");
    EXPECT_EQ(readFile(rigs / "Lead.VESHPRESET"), "lead");
    EXPECT_FALSE(fs::exists(rigs / "readme.txt"));
    EXPECT_FALSE(fs::exists(rigs / "Deep.veshpreset"));
    const std::string marker = readFile(user / ".starter-rigs-1");
    EXPECT_EQ(marker, "OlvarenVesh starter rigs seeded once; delete this file to get them back.\n");
    EXPECT_EQ(marker.size(), 73u);

    fs::remove(rigs / "Lead.VESHPRESET");
    // With the marker in place, a rig the user deleted stays deleted.
    EXPECT_EQ(seedStarterRigs(user, dir / "starter"), -1);
    EXPECT_FALSE(fs::exists(rigs / "Lead.VESHPRESET"));

    dir.write("user/Starter Rigs/Clean.veshpreset", "edited by the user");
    fs::remove(user / ".starter-rigs-1");
    // Without the marker only the missing rig returns, hence 1: an existing file is not
    // overwritten, so the user's edits survive.
    EXPECT_EQ(seedStarterRigs(user, dir / "starter"), 1);
    EXPECT_EQ(readFile(rigs / "Lead.VESHPRESET"), "lead");
    EXPECT_EQ(readFile(rigs / "Clean.veshpreset"), "edited by the user");

    fs::remove(user / ".starter-rigs-1");
    // Nothing was missing, which is 0 and not -1, and the marker is written again all the same.
    EXPECT_EQ(seedStarterRigs(user, dir / "starter"), 0);
    EXPECT_TRUE(fs::exists(user / ".starter-rigs-1"));
}

TEST(StarterRigs, DoesNothingWithoutSourceOrWithAMarkerOfAnyKind) {
    TempDir dir;
    dir.write("empty/readme.txt", "");
    dir.write("starter/a.veshpreset", "a");
    dir.write("file", "");
    fs::create_directories(dir / "folder-marker" / ".starter-rigs-1");
    fs::create_directories(dir / "link-marker");
    // fs::exists follows links and reports false for this one, so the marker check has to look at
    // the link itself.
    fs::create_symlink(dir / "nowhere", dir / "link-marker" / ".starter-rigs-1");
    struct Case {
        const char* label;
        fs::path user;
        fs::path source;
    };
    const Case cases[] = {
        {"no user root", fs::path(), dir / "starter"},
        {"no source", dir / "u1", fs::path()},
        {"source missing", dir / "u2", dir / "missing"},
        {"source is a file", dir / "u3", dir / "file"},
        {"source without presets", dir / "u4", dir / "empty"},
        {"marker is a folder", dir / "folder-marker", dir / "starter"},
        {"marker is a dangling link", dir / "link-marker", dir / "starter"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seedStarterRigs(c.user, c.source), -1) << c.label;
        // With an empty root the path below would be relative to the working directory.
        if (!c.user.empty()) {
            EXPECT_FALSE(fs::exists(c.user / "Starter Rigs")) << c.label;
        }
    }
    // No marker is left when there was nothing to seed, so a later start with presets in the
    // source can still do it.
    EXPECT_FALSE(fs::exists(dir / "u4" / ".starter-rigs-1"));
}

TEST(StarterRigs, SkipsAStarterFileThatCannotBeRead) {
    TempDir dir;
    dir.write("starter/a.veshpreset", "a");
    // 17 MiB is more than the seeding accepts for one file. Such a file is skipped without being
    // counted, the others are still copied, and the marker is set.
    dir.write("starter/huge.veshpreset", std::string(17u * 1024u * 1024u, ' '));
    EXPECT_EQ(seedStarterRigs(dir / "user", dir / "starter"), 1);
    EXPECT_FALSE(fs::exists(dir / "user" / "Starter Rigs" / "huge.veshpreset"));
    EXPECT_TRUE(fs::exists(dir / "user" / ".starter-rigs-1"));
}

}  // namespace
