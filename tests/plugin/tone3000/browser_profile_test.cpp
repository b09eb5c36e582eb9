/*
 * Checks how a lock on the browser profile folder guards its deletion, and where the marker for a
 * delayed sign-out lies.
 */
#include "plugin/tone3000/browser_profile.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh::tone3000;
using vesh::test::TempDir;

TEST(BrowserProfile, MarkerSitsBesideTheProfile) {
    EXPECT_EQ(clearMarkerPath("/data/OlvarenVesh/tone3000-browser"), fs::path("/data/OlvarenVesh/tone3000-browser.clear"));
    EXPECT_TRUE(clearMarkerPath({}).empty());
}

TEST(BrowserProfile, LockedProfileIsNotDeleted) {
    TempDir dir;
    const fs::path profile = dir / "tone3000-browser";
    const fs::path marker = clearMarkerPath(profile);
    EXPECT_FALSE(isProfileLocked(profile));  // no lock file at all

    ProfileLock lock;
    ASSERT_TRUE(lock.acquire(profile));
    dir.write("tone3000-browser/EBWebView/Cookies", "c");
    // Neither the profile nor its marker may go while the lock is held, so a pending request
    // outlives a refused delete.
    dir.write("tone3000-browser.clear", "");
    EXPECT_TRUE(isProfileLocked(profile));
    // The lock also holds against a second ProfileLock in the same process.
    ProfileLock second;
    EXPECT_FALSE(second.acquire(profile));
    EXPECT_FALSE(deleteProfile(profile));
    EXPECT_TRUE(fs::exists(profile / "EBWebView" / "Cookies"));
    EXPECT_TRUE(fs::exists(marker));

    lock.release();
    EXPECT_FALSE(isProfileLocked(profile));
    // Takes the marker away along with the folder.
    EXPECT_TRUE(deleteProfile(profile));
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(deleteProfile(profile));  // nothing there counts as deleted
    EXPECT_FALSE(deleteProfile({}));
}

}  // namespace
