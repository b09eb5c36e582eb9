/*
 * Checks that a failed preset write leaves what stood at the target as it was, and that a failed
 * read does not touch the caller's text. The tests work in temporary folders and provoke real
 * failures: a plain file in the way of a folder, a folder in the way of the file, and a lowered
 * file size limit. Three of them also count leftover .tmp files beside the target.
 */
#include "plugin/presets/preset_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

// The size limit (16 MiB), pinned here rather than read from the code.
constexpr std::size_t k16MiB = 16777216;

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::readFile;
using vesh::test::TempDir;

// Looks at the folder itself and not below it, and throws if the folder does not exist.
int temporaryFilesIn(const fs::path& folder) {
    int count = 0;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().extension() == ".tmp") ++count;
    return count;
}

// Lets writes beyond `bytes` fail with EFBIG (instead of a signal) while alive.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The signal has to be ignored before the limit drops, because its default action ends the
        // process.
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    sighandler_t oldHandler_{};
};

TEST(PresetFiles, WritesAndReadsBackByteForByte) {
    TempDir dir;
    // The explicit length keeps the text from ending at the embedded zero byte. The 17 bytes are
    // 13 of JSON, the newline, the zero, 0xff and the literal's own closing zero.
    const std::string text = std::string("{\"name\": \"a\"}\n\0\xff", 17);
    const fs::path file = dir / "new" / "folder" / "a.veshpreset";
    ASSERT_TRUE(writePresetFile(file, text));
    std::string back = "old";
    ASSERT_TRUE(readFileText(file, back));
    EXPECT_EQ(back, text);
    // The second text is shorter, so a leftover tail of the first would show up.
    ASSERT_TRUE(writePresetFile(file, "second"));
    ASSERT_TRUE(readFileText(file, back));
    EXPECT_EQ(back, "second");
    EXPECT_EQ(temporaryFilesIn(file.parent_path()), 0);
}

TEST(PresetFiles, FolderThatCannotBeCreatedFails) {
    TempDir dir;
    dir.write("plain", "x");
    const fs::path file = dir / "plain" / "sub" / "a.veshpreset";
    std::string error;
    EXPECT_FALSE(writePresetFile(file, "{}", &error));
    EXPECT_EQ(error, "cannot write " + file.string());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(writePresetFile(file, "{}"));  // no error text asked for
}

TEST(PresetFiles, FailedRenameRemovesTheTemporaryFile) {
    TempDir dir;
    dir.write("a.veshpreset/inside", "x");  // a non-empty folder cannot be replaced
    std::string error;
    EXPECT_FALSE(writePresetFile(dir / "a.veshpreset", "{}", &error));
    EXPECT_EQ(error, "cannot write " + (dir / "a.veshpreset").string());
    EXPECT_EQ(temporaryFilesIn(dir.path()), 0);
    EXPECT_EQ(readFile(dir / "a.veshpreset" / "inside"), "x");
}

TEST(PresetFiles, FailedWriteLeavesTheTargetWhole) {
    TempDir dir;
    const fs::path file = dir.write("a.veshpreset", "old content");
    std::string error;
    {
        // The limit applies to the whole process, so this block lifts it again before the checks.
        // With 4096 bytes against 64, the write cannot complete.
        FileSizeLimit limit(64);
        EXPECT_FALSE(writePresetFile(file, std::string(4096, 'n'), &error));
    }
    EXPECT_EQ(error, "cannot write " + file.string());
    EXPECT_EQ(readFile(file), "old content");
    EXPECT_EQ(temporaryFilesIn(dir.path()), 0);
}

TEST(PresetFiles, ReadRefusesMissingFoldersAndOversizedFiles) {
    TempDir dir;
    // A file of exactly 16 MiB is still read, so the limit is inclusive.
    const fs::path atLimit = dir.write("limit.veshpreset", std::string(k16MiB, 'a'));
    const fs::path over = dir.write("big.veshpreset", std::string(17u * 1024u * 1024u, 'a'));
    // The three refused reads must leave this text in place. An empty file, by contrast, is read
    // successfully and clears it.
    std::string text = "kept";
    EXPECT_FALSE(readFileText(over, text));
    EXPECT_FALSE(readFileText(dir / "missing.veshpreset", text));
    EXPECT_FALSE(readFileText(dir.path(), text));
    EXPECT_EQ(text, "kept");
    ASSERT_TRUE(readFileText(atLimit, text));
    EXPECT_EQ(text.size(), k16MiB);
    ASSERT_TRUE(readFileText(dir.write("empty.veshpreset", ""), text));
    EXPECT_TRUE(text.empty());
}

}  // namespace
