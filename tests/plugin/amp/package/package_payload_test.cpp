/*
 * Exercises PayloadArchive and extractPayloadFile on small ZIP archives built in memory. The tests
 * open the archive first and then look up, measure or extract entries, while inflatedBytes counts
 * what successful extractions produced. To reach the size limits without large data, the declared
 * size of an entry is patched after the archive is built, so declared and real size disagree.
 */
#include "plugin/amp/package/package_payload.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/amp/package/package_test_fixture.h"

namespace OlvarenVesh::veshamp {
namespace {

using vesh::test::setDeclaredSize;
using vesh::test::zipOf;

constexpr uint32_t kMiB = 1u << 20;

TEST(PackagePayload, ExtractsEntriesWithCaseInsensitiveWholePathLookup) {
    const auto zip = zipOf({{"models/Lead.nam", "lead model"}, {"manifest.json", "{}"}, {"x/y.nam", "y"}});
    PayloadArchive archive;
    ASSERT_TRUE(archive.open(zip.data(), zip.size(), nullptr));
    struct Case {
        std::string name;
        bool found;
        std::string bytes;
    };
    // The 17-byte name is the 15 characters of a real entry, a null and an x. Treated as a C
    // string it would match that entry, so the lookup must use the full length.
    const Case cases[] = {
        {"models/Lead.nam", true, "lead model"},
        {"MODELS/lead.NAM", true, "lead model"},
        {"Lead.nam", false, ""},          // the directory part counts
        {"y.nam", false, ""},
        {std::string("models/Lead.nam\0x", 17), false, ""},
        {"manifest.json", true, "{}"},
    };
    for (const auto& c : cases) {
        std::string out, message;
        EXPECT_EQ(extractPayloadFile(archive, c.name, out, &message), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(out, c.bytes) << c.name;
        } else {
            EXPECT_EQ(message, "payload is missing " + c.name);
        }
    }
    // Two extractions of the 10-byte lead model and one of 2 bytes give 22: repeated extraction
    // counts again and failed lookups add nothing.
    EXPECT_EQ(archive.inflatedBytes(), 2 * std::string("lead model").size() + 2);
}

TEST(PackagePayload, RefusesBytesThatAreNotAZipArchive) {
    // Starts with a ZIP local header signature, so judging the first bytes alone is not enough.
    const std::string junk = "PK\x03\x04 this is not an archive";
    PayloadArchive archive;
    std::string message;
    EXPECT_FALSE(archive.open(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), &message));
    EXPECT_EQ(message, "payload is not a valid ZIP archive");
}

TEST(PackagePayload, ChecksEntrySizesBeforeAndWhileInflating) {
    const std::string data(1000, 'm');
    const std::string name = "models/a.nam";
    const std::string inconsistent = "payload: cannot extract models/a.nam (Zip archive inconsistent)";
    struct Case {
        const char* what;
        uint32_t declared;
        std::string message;   // empty: extracted
    };
    // The data is 1000 bytes in each row. Above 256 MiB the declared size is refused outright,
    // while 256 MiB itself passes that test and fails on the mismatch with the data, like 999,
    // 1001 and 0.
    const Case cases[] = {
        {"true size", 1000, ""},
        {"one byte above 256 MiB", 256 * kMiB + 1, "payload: models/a.nam is too large"},
        {"exactly 256 MiB passes the size test", 256 * kMiB, inconsistent},
        {"inflates past its declared size", 999, inconsistent},
        {"inflates to less than declared", 1001, inconsistent},
        {"declared empty", 0, inconsistent},
    };
    for (const auto& c : cases) {
        auto zip = zipOf({{name, data}});
        ASSERT_TRUE(setDeclaredSize(zip, name, c.declared));
        PayloadArchive archive;
        ASSERT_TRUE(archive.open(zip.data(), zip.size(), nullptr));
        std::string out, message;
        const bool ok = extractPayloadFile(archive, name, out, &message);
        EXPECT_EQ(ok, c.message.empty()) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        // A failure must leave neither partial output nor a changed counter.
        EXPECT_EQ(out, ok ? data : "") << c.what;
        EXPECT_EQ(archive.inflatedBytes(), ok ? data.size() : 0u) << c.what;
    }
}

TEST(PackagePayload, ReportsDeclaredSizesWithoutInflating) {
    auto zip = zipOf({{"models/a.nam", "x"}});
    ASSERT_TRUE(setDeclaredSize(zip, "models/a.nam", 256 * kMiB));
    PayloadArchive archive;
    ASSERT_TRUE(archive.open(zip.data(), zip.size(), nullptr));
    uint64_t declared = 0;
    ASSERT_TRUE(archive.declaredSize("MODELS/A.nam", declared));
    // The entry holds a single byte, so this value can only come from the size the archive
    // declares.
    EXPECT_EQ(declared, 256u * kMiB);
    EXPECT_FALSE(archive.declaredSize("models/b.nam", declared));
    EXPECT_EQ(archive.inflatedBytes(), 0u);
}

}  // namespace
}  // namespace OlvarenVesh::veshamp
