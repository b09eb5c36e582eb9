#include "plugin/core/atomic_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replace.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::readFile;
using vesh::test::TempDir;

std::size_t filesIn(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(WriteNewFile, NeverReplacesAFileThatIsThere) {
    TempDir dir;
    const std::string bytes = "new bytes";
    EXPECT_EQ(writeNewFile(dir / "sub/a.nam", bytes.data(), bytes.size()), NewFileWrite::written);
    EXPECT_EQ(readFile(dir / "sub/a.nam"), bytes);

    const auto theirs = dir.write("b.nam", "theirs");
    EXPECT_EQ(writeNewFile(theirs, bytes.data(), bytes.size(), dir / "b.nam.part"), NewFileWrite::exists);
    EXPECT_EQ(readFile(theirs), "theirs");
    EXPECT_FALSE(fs::exists(dir / "b.nam.part"));
    EXPECT_EQ(filesIn(dir.path()), 2u) << "no temporary file left";

    const auto blocker = dir.write("file", "x");
    EXPECT_EQ(writeNewFile(blocker / "c.nam", bytes.data(), bytes.size()), NewFileWrite::failed);
}

// Version n of a document: its number, a body that depends on it and an end
// mark, so a cut or mixed file is told apart from a whole one.
std::string version(unsigned n) {
    std::string text = "version " + std::to_string(n) + "\n";
    text.append(40000 + n % 5000, static_cast<char>('a' + n % 26));
    return text + "\nend " + std::to_string(n) + "\n";
}

bool isWholeVersion(const std::string& text) {
    if (text.rfind("version ", 0) != 0) return false;
    const unsigned long n = std::stoul(text.substr(8));
    return text == version(static_cast<unsigned>(n));
}

std::vector<fs::path> temporariesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path());
    return found;
}

TEST(WriteFileAtomically, AKilledWriterLeavesTheOldOrTheNewFile) {
    TempDir dir;
    const fs::path file = dir / "preset.vstpreset";
    const std::string first = version(0);
    ASSERT_TRUE(writeFileAtomically(file, first.data(), first.size()));

    std::mt19937 random(7);
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (unsigned n = 1;; ++n) {
                const std::string text = version(n);
                writeFileAtomically(file, text.data(), text.size());
            }
        }
        // Each write takes a few milliseconds with its flushes: kills land
        // before, inside and between writes.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(isWholeVersion(readFile(file))) << "after kill " << kill;
    }

    // What the killed writers left is removed by the next write once it is
    // old enough to belong to no live writer; a young one is kept.
    const auto old = fs::file_time_type::clock::now() - vesh::platform::kStaleTemporaryAge - std::chrono::seconds(5);
    for (const fs::path& temp : temporariesIn(dir.path())) fs::last_write_time(temp, old);
    const fs::path live = dir.write("preset.vstpreset.424242.0.tmp", "a writer at work");
    const std::string last = version(9999);
    ASSERT_TRUE(writeFileAtomically(file, last.data(), last.size()));
    EXPECT_EQ(readFile(file), last);
    EXPECT_EQ(temporariesIn(dir.path()), std::vector<fs::path>{live});
}

TEST(WriteFileAtomically, RemovesOnlyOldTemporariesOfItsOwnNaming) {
    TempDir dir;
    const auto old = fs::file_time_type::clock::now() - vesh::platform::kStaleTemporaryAge - std::chrono::seconds(5);
    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {"settings.json.123.4.tmp", true},
        {"Clean.nam.77.0.part", true},
        {"other.txt.1.2.tmp", true},
        {"notes.tmp", false},
        {"a.1.tmp", false},
        {"a.x.2.tmp", false},
        {".1.2.tmp", false},
        {"a.nam.part", false},
        {"a.1.2.tmpx", false},
    };
    for (const auto& c : cases) fs::last_write_time(dir.write(c.name, "left"), old);
    fs::create_directories(dir / "folder.1.2.tmp");
    fs::last_write_time(dir / "folder.1.2.tmp", old);

    const std::string bytes = "new";
    ASSERT_TRUE(writeFileAtomically(dir / "settings.json", bytes.data(), bytes.size()));
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(dir / "folder.1.2.tmp"));
    // Another folder's leftovers wait for a write there.
    const fs::path elsewhere = dir.write("sub/b.json.5.6.tmp", "left");
    fs::last_write_time(elsewhere, old);
    ASSERT_TRUE(writeFileAtomically(dir / "c.json", bytes.data(), bytes.size()));
    EXPECT_TRUE(fs::exists(elsewhere));
}

}  // namespace
