#include "plugin/core/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
