#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using vesh::test::ScopedEnv;
using vesh::test::TempDir;

std::filesystem::path documents(std::string* message = nullptr) {
    std::string text;
    auto folder = vesh::platform::documentsFolder(text);
    if (message) *message = text;
    return folder;
}

TEST(KnownFolders, DocumentsFromUserDirsOrHome) {
    struct Case {
        const char* label;
        std::optional<std::string> userDirs;  // content of user-dirs.dirs
        std::string expected;                 // relative to HOME unless absolute
    };
    const Case cases[] = {
        {"no user-dirs file", std::nullopt, "Documents"},
        {"home-relative entry", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "Papers"},
        {"absolute entry", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"comments and other folders skipped",
         "# XDG_DOCUMENTS_DIR=\"$HOME/Wrong\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "  XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n",
         "Docs"},
        {"later assignment wins",
         "XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Second\"\n", "Second"},
        {"escapes and spaces", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\r\n", "My \"Docs\""},
        {"no documents entry", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "Documents"},
        {"relative value is not a valid form", "XDG_DOCUMENTS_DIR=\"Docs\"\n", "Documents"},
        {"unquoted value is not a valid form", "XDG_DOCUMENTS_DIR=$HOME/Docs\n", "Documents"},
        {"$HOMEX is not $HOME", "XDG_DOCUMENTS_DIR=\"$HOMEX/Docs\"\n", "Documents"},
    };
    for (const auto& c : cases) {
        TempDir home;
        ScopedEnv homeEnv("HOME", home.path().string());
        ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
        if (c.userDirs) home.write(".config/user-dirs.dirs", *c.userDirs);
        const std::filesystem::path expected(c.expected);
        std::string message;
        EXPECT_EQ(documents(&message), expected.is_absolute() ? expected : home.path() / expected)
            << c.label;
        EXPECT_EQ(message, "") << c.label;
    }
}

TEST(KnownFolders, RespectsXdgConfigHome) {
    TempDir home, config;
    ScopedEnv homeEnv("HOME", home.path().string());
    ScopedEnv configEnv("XDG_CONFIG_HOME", config.path().string());
    home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Ignored\"\n");
    config.write("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Chosen\"\n");
    EXPECT_EQ(documents(), home.path() / "Chosen");
}

TEST(KnownFolders, RelativeXdgConfigHomeFallsBackToHomeConfig) {
    TempDir home;
    ScopedEnv homeEnv("HOME", home.path().string());
    ScopedEnv configEnv("XDG_CONFIG_HOME", "relative/config");
    home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(documents(), home.path() / "Docs");
}

TEST(KnownFolders, TrailingSlashOfHomeIsNotDoubled) {
    TempDir home;
    ScopedEnv homeEnv("HOME", home.path().string() + "/");
    ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
    home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(documents().string(), (home.path() / "Docs").string());
}

TEST(KnownFolders, NoHomeMeansNoDocumentsFolder) {
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("")}) {
        ScopedEnv homeEnv("HOME", value);
        std::string message;
        EXPECT_TRUE(documents(&message).empty());
        EXPECT_EQ(message, "no Documents folder");
    }
}

}  // namespace

namespace {

TEST(KnownFolders, DownloadsFromUserDirsOrHome) {
    struct Case {
        const char* label;
        std::optional<std::string> userDirs;
        std::string expected;
    };
    const Case cases[] = {
        {"home-relative entry", "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n", "Dl"},
        {"no download entry", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "Downloads"},
        {"no user-dirs file", std::nullopt, "Downloads"},
        {"documents entry is not downloads", "XDG_DOCUMENTS_DIR=\"$HOME/Dl\"\n", "Downloads"},
    };
    for (const auto& c : cases) {
        vesh::test::TempDir home;
        vesh::test::ScopedEnv homeEnv("HOME", home.path().string());
        vesh::test::ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
        if (c.userDirs) home.write(".config/user-dirs.dirs", *c.userDirs);
        std::string message;
        EXPECT_EQ(vesh::platform::downloadsFolder(message), home.path() / c.expected) << c.label;
        EXPECT_EQ(message, "") << c.label;
    }
}

TEST(KnownFolders, LocalDataFromXdgDataHomeOrHome) {
    struct Case {
        std::optional<std::string> dataHome;
        bool absolute;  // expected: dataHome itself, else HOME/.local/share
    };
    const Case cases[] = {{"/srv/data", true}, {"relative/path", false}, {"", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        vesh::test::TempDir home;
        vesh::test::ScopedEnv homeEnv("HOME", home.path().string());
        vesh::test::ScopedEnv dataEnv("XDG_DATA_HOME", c.dataHome);
        std::string message;
        EXPECT_EQ(vesh::platform::localDataFolder(message),
                  c.absolute ? std::filesystem::path(*c.dataHome) : home.path() / ".local/share")
            << c.dataHome.value_or("(unset)");
    }
}

TEST(KnownFolders, NoHomeMeansNoDownloadsOrLocalDataFolder) {
    vesh::test::ScopedEnv homeEnv("HOME", std::nullopt);
    vesh::test::ScopedEnv dataEnv("XDG_DATA_HOME", "relative");
    std::string message;
    EXPECT_TRUE(vesh::platform::downloadsFolder(message).empty());
    EXPECT_EQ(message, "no Downloads folder");
    EXPECT_TRUE(vesh::platform::localDataFolder(message).empty());
    EXPECT_EQ(message, "no local data folder");
}

}  // namespace
