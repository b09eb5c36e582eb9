/*
 * Feeds hand-made archives to the reader, with headers that may disagree with the data, and pins
 * what it reports for an entry and when it refuses to unpack one. An archive is opened first, then
 * entries are addressed by their index. The writer is checked through the reader: what was added
 * before finishing must come back with the same names, bytes and order.
 */
#include "plugin/library/zip_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/library/zip_writer.h"
#include "tests/plugin/library/crafted_zip.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace OlvarenVesh;
using vesh::test::CraftedEntry;
using vesh::test::craftZip;
using vesh::test::storedEntry;

TEST(ZipReader, ReportsRawNamesSizesAndFlags) {
    // The name has no trailing slash, so only the DOS directory bit 0x10 can mark this entry as a
    // folder.
    CraftedEntry folderByAttribute = storedEntry("dosfolder", "");
    folderByAttribute.externalAttributes = 0x10;
    CraftedEntry link = storedEntry("link", "target");
    // The upper 16 bits hold the Unix mode, here a symbolic link with full permissions. The reader
    // reports it as a plain entry of 6 bytes, so a caller who cares about links must look at the
    // attributes.
    link.externalAttributes = 0120777u << 16;
    CraftedEntry encrypted = storedEntry("secret.nam", "xxxxxxxxxxxx");
    // Bit 0 of the flags marks an encrypted entry.
    encrypted.flags = 1;
    CraftedEntry strange = storedEntry("odd.nam", "data");
    strange.method = 98;  // PPMd: not unpacked here
    const std::string longName(600, 'n');
    const std::string zip = craftZip({storedEntry("plain/a.nam", "abc"), storedEntry("folder/", ""), folderByAttribute,
                                      link, encrypted, strange, storedEntry("\xff\xfe.nam", "x"),
                                      storedEntry(longName, "y")});
    ZipReader reader;
    ASSERT_TRUE(reader.openMemory(zip));
    ASSERT_EQ(reader.entryCount(), 8u);

    struct Case {
        std::string name;
        std::uint64_t size;
        bool folder, encrypted, supported;
        std::uint32_t attributes;
    };
    // Rows follow the order of the entries given to craftZip, since both are walked with one
    // index. Names come back as raw bytes, even when they are not UTF-8, and the long one is cut
    // to kZipNameBytes.
    const Case cases[] = {
        {"plain/a.nam", 3, false, false, true, 0},
        {"folder/", 0, true, false, true, 0},
        {"dosfolder", 0, true, false, true, 0x10},
        {"link", 6, false, false, true, 0120777u << 16},
        {"secret.nam", 12, false, true, true, 0},
        {"odd.nam", 4, false, false, false, 0},
        {"\xff\xfe.nam", 1, false, false, true, 0},
        {longName.substr(0, kZipNameBytes), 1, false, false, true, 0},
    };
    for (std::uint64_t i = 0; i < 8; ++i) {
        const Case& c = cases[i];
        ZipEntryInfo info;
        ASSERT_TRUE(reader.entryInfo(i, info)) << i;
        EXPECT_EQ(info.name, c.name) << i;
        EXPECT_EQ(info.size, c.size) << i;
        EXPECT_EQ(info.folder, c.folder) << i;
        EXPECT_EQ(info.encrypted, c.encrypted) << i;
        EXPECT_EQ(info.methodSupported, c.supported) << i;
        EXPECT_EQ(info.externalAttributes, c.attributes) << i;
    }
    ZipEntryInfo none;
    // Eight entries have the indexes 0 to 7, so 8 is the first one out of range.
    EXPECT_FALSE(reader.entryInfo(8, none));
    std::string out;
    EXPECT_TRUE(reader.extract(0, out));
    EXPECT_EQ(out, "abc");
    EXPECT_FALSE(reader.extract(4, out)) << "encrypted";
    EXPECT_FALSE(reader.extract(5, out)) << "unknown method";
}

TEST(ZipReader, ExtractionStopsAtTheDeclaredSize) {
    struct Case {
        const char* what;
        std::int64_t declared;
        std::uint32_t crc;  // 0: the right one
        bool ok;
    };
    const std::string data(100, 'd');
    // The entry holds 100 bytes in each row and only its header changes. A declared 99 fails
    // instead of giving a shortened result, and 101 fails instead of giving 100 bytes as if they
    // were complete.
    const Case cases[] = {
        {"exact", 100, 0, true},
        {"longer than declared", 99, 0, false},
        {"much longer than declared", 1, 0, false},
        {"shorter than declared", 101, 0, false},
        {"checksum mismatch", 100, 12345, false},
    };
    for (const auto& c : cases) {
        CraftedEntry entry = storedEntry("a.nam", data);
        entry.size = c.declared;
        entry.crc = c.crc;
        ZipReader reader;
        // The archive is a temporary that is gone before extract runs, so this relies on the
        // reader holding its own bytes.
        ASSERT_TRUE(reader.openMemory(craftZip({entry}))) << c.what;
        // The old text must survive a failed extraction and be replaced, not appended to, by a
        // good one.
        std::string out = "old";
        EXPECT_EQ(reader.extract(0, out), c.ok) << c.what;
        EXPECT_EQ(out, c.ok ? data : "old") << c.what;
    }
}

TEST(ZipReader, DeflatedEntryInflatingPastItsSizeFails) {
    CraftedEntry entry = vesh::test::zeroEntry("z.nam", 1 << 20);
    // The data was made for 1 << 20, that is 1048576 bytes, but the header now claims 1000.
    // Unpacking must fail rather than return the first 1000.
    entry.size = 1000;
    ZipReader reader;
    ASSERT_TRUE(reader.openMemory(craftZip({entry})));
    std::string out;
    EXPECT_FALSE(reader.extract(0, out));
}

TEST(ZipReader, OpensFilesAndRefusesWhatIsNoZip) {
    vesh::test::TempDir dir;
    const auto file = dir.write("a.zip", craftZip({storedEntry("x.wav", "RIFF")}));
    const auto junk = dir.write("junk.zip", "not a zip at all");
    ZipReader reader;
    ASSERT_TRUE(reader.openFile(file));
    EXPECT_EQ(reader.entryCount(), 1u);
    // The same reader is used again on purpose: a failed open also drops the archive that was open
    // before, so the count falls from 1 to 0.
    EXPECT_FALSE(reader.openFile(junk));
    EXPECT_EQ(reader.entryCount(), 0u);
    EXPECT_FALSE(reader.openFile(dir / "missing.zip"));
    // This has the signature of a zip end record but only 10 bytes, where such a record needs at
    // least 22.
    EXPECT_FALSE(reader.openMemory("PK\x05\x06 short"));
}

TEST(ZipWriter, RoundTripsEntriesDeflated) {
    ZipWriter writer;
    ASSERT_TRUE(writer.open());
    const std::string big(50000, 'a');
    std::string archive;
    {
        std::string transient = "short";
        ASSERT_TRUE(writer.add("Captures/a b.nam", transient));
        transient.assign(5, 'X');  // the writer keeps its own copy
    }
    ASSERT_TRUE(writer.add("IRs/big.wav", big));
    ASSERT_TRUE(writer.add("empty.json", ""));
    // An entry without a name is refused, but the writer stays usable: finishing still works and
    // the archive holds just the three good entries.
    EXPECT_FALSE(writer.add("", "x"));
    ASSERT_TRUE(writer.finish(archive));
    // The bound is 5000 bytes for 50000 equal ones, which storing them unpacked could not meet.
    EXPECT_LT(archive.size(), big.size() / 10) << "deflated";
    // Finishing closes the writer for further entries.
    EXPECT_FALSE(writer.add("late", "x"));

    ZipReader reader;
    ASSERT_TRUE(reader.openMemory(archive));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Captures/a b.nam", "short"}, {"IRs/big.wav", big}, {"empty.json", ""}};
    ASSERT_EQ(reader.entryCount(), expected.size());
    for (std::uint64_t i = 0; i < expected.size(); ++i) {
        ZipEntryInfo info;
        std::string out;
        ASSERT_TRUE(reader.entryInfo(i, info));
        EXPECT_EQ(info.name, expected[i].first);
        ASSERT_TRUE(reader.extract(i, out));
        EXPECT_EQ(out, expected[i].second);
    }
}

}  // namespace
