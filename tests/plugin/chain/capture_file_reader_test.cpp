/*
 * Runs readCaptureFile on files in a temporary directory, a device and missing paths, and checks
 * the returned flag, the text and the error message. One test covers the size limits and refusals,
 * the other that contents arrive byte for byte.
 */
#include "plugin/chain/capture_file_reader.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

// The size limit (256 MiB), pinned here rather than read from the code.
constexpr std::size_t k256MiB = 268435456;

using OlvarenVesh::readCaptureFile;

TEST(ReadCaptureFile, ReadsUpToTheLimitAndRefusesTheRest) {
    vesh::test::TempDir dir;
    // Sets the length of an empty file instead of writing data, so the 256 MiB cases need no
    // buffer of that size here.
    auto sparse = [&](const char* name, std::uint64_t size) {
        const auto path = dir / name;
        std::ofstream(path).close();
        std::filesystem::resize_file(path, size);
        return path.string();
    };
    struct Case {
        std::string path;
        bool ok;
        std::uint64_t size;
        std::string message;
    };
    const Case cases[] = {
        {sparse("limit.nam", k256MiB), true, k256MiB, ""},
        {sparse("over.nam", k256MiB + 1), false, 0, "file too large for a capture"},
        {sparse("empty.nam", 0), false, 0, "empty file"},
        {(dir / "missing.nam").string(), false, 0, "file not found"},
        {std::string("\xff\xfe.nam"), false, 0, "file not found"},
        // Not a regular file: only one byte past the limit is read.
        {"/dev/zero", false, 0, "file too large for a capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts non-empty so that the size check also shows that a refused read clears text: a
        // failing case expects 0, not the 5 characters of "stale".
        std::string text = "stale";
        std::string error;
        EXPECT_EQ(readCaptureFile(c.path, text, error), c.ok);
        EXPECT_EQ(text.size(), c.size);
        if (!c.ok) {
            EXPECT_EQ(error, c.message);
        }
    }
}

TEST(ReadCaptureFile, KeepsEveryByte) {
    vesh::test::TempDir dir;
    // The length must be given: the literal holds a zero byte, and without it the string would end
    // after 5 characters.
    const std::string bytes("{\"a\":\0\r\n\xff}", 10);
    const auto path = dir.write("bytes.nam", bytes);
    std::string text;
    std::string error;
    ASSERT_TRUE(readCaptureFile(path.string(), text, error)) << error;
    EXPECT_EQ(text, bytes);
}

}  // namespace
