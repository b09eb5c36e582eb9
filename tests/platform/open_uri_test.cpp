#include "platform/open_uri.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/recording_xdg_open.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using vesh::test::RecordingXdgOpen;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

TEST(OpenUri, FolderWithBlanksQuotesAndSemicolonIsOneArgument) {
    RecordingXdgOpen xdg;
    const auto folder = xdg.dir().path() / "my \"odd\" folder; rm -rf x $(id)";
    std::filesystem::create_directories(folder);
    std::string message;
    ASSERT_TRUE(vesh::platform::openUri(folder.string(), message)) << message;
    EXPECT_EQ(xdg.firstCall(), (std::vector<std::string>{"1", folder.string()}));
}

TEST(OpenUri, WebAddressesStart) {
    for (const char* url : {"https://example.com/a?b=c d", "HTTP://user@host:8080", "http://[::1]/"}) {
        RecordingXdgOpen xdg;
        std::string message;
        ASSERT_TRUE(vesh::platform::openUri(url, message)) << url;
        EXPECT_EQ(xdg.firstCall(), (std::vector<std::string>{"1", url}));
    }
}

TEST(OpenUri, RefusesEverythingElseAndStartsNothing) {
    RecordingXdgOpen xdg;
    const auto file = xdg.dir().write("a file", "x");
    const std::string refused[] = {
        "file:///etc/passwd", "javascript:alert(1)", "ftp://x", "https://", "http://user@", "http://:80",
        "http://[", (xdg.dir().path() / "missing").string(), file.string(), "--help", "relative/folder", "",
        std::string("/tmp\0https://x", 14)};
    for (const auto& text : refused) {
        std::string message;
        EXPECT_FALSE(vesh::platform::openUri(text, message)) << text;
        EXPECT_EQ(message, "not a folder or web address") << text;
    }
    // A call that is accepted afterwards is the only one recorded.
    std::string message;
    ASSERT_TRUE(vesh::platform::openUri(xdg.dir().path().string(), message));
    EXPECT_EQ(xdg.firstCall(), (std::vector<std::string>{"1", xdg.dir().path().string()}));
}

TEST(OpenUri, MissingProgramIsReported) {
    TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    std::string message;
    EXPECT_FALSE(vesh::platform::openUri("https://example.com", message));
    EXPECT_EQ(message, "xdg-open could not be started");
}

}  // namespace
