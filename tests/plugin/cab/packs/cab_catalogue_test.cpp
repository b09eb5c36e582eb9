/*
 * Builds catalogues of cabinet sources from temporary IR folders and checks which sources are
 * listed, in which order and with which warnings. A test writes pack.json files under
 * mic_position, builds the catalogue and then looks at its sorted entries, its index by code and
 * its warning texts. Built-in sources hold codes 5 to 9, and packs on disk compete for the
 * remaining codes and names. Later tests cover the cache, which is keyed by path text, the folder
 * taken from the environment, and the packs written by the project's own tool.
 */
#include "plugin/cab/packs/cab_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/processor/param_table.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tools/make-ir-pack/ir_pack_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace vesh::dsp;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

// The smallest manifest that gets listed. The name is inserted without escaping, so it must not
// contain quotes or backslashes.
std::string packJson(int code, const std::string& name) {
    return R"({"format": "olvaren-cab-pack", "code": )" + std::to_string(code) + R"(, "name": ")" + name + "\"}";
}

std::vector<int32_t> codes(const CabCatalogue& c) {
    std::vector<int32_t> out;
    for (const auto& p : c.packs) out.push_back(p.code);
    return out;
}

// An empty list is enough to avoid the "no mics.json" warning, so tests that compare warnings see
// only their own.
void writeMics(const TempDir& dir) { dir.write("mic_position/mics.json", R"({"mics": []})"); }

TEST(CabCatalogue, WithoutMicPositionHoldsTheBuiltInSources) {
    TempDir dir;
    // The subfolder is never created, so this also covers an IR path that does not exist.
    const auto c = buildCabCatalogue(dir / "ir");
    EXPECT_EQ(codes(c), (std::vector<int32_t>{5, 6, 7, 8, 9}));
    // codeIndex gives the position in packs for each of the 16 codes, or -1 where there is none.
    // Code 7, for example, is at position 7 - 5 = 2.
    for (int32_t code = 0; code < 16; ++code)
        EXPECT_EQ(c.codeIndex[code], code >= 5 && code <= 9 ? code - 5 : -1) << code;
    EXPECT_EQ(c.warnings, (std::vector<std::string>{"no mics.json"}));
    EXPECT_EQ(c.packs[2].name, "Classic: Vintage 2x12");
    EXPECT_EQ(c.packs[2].kind, kCabGenerated);
    EXPECT_EQ(c.packs[2].synthIndex, 2);
    EXPECT_EQ(c.packs[4].name, "User IR");
    EXPECT_EQ(c.packs[4].kind, kCabAlwaysAvailable);
    EXPECT_EQ(cabSynthFile(c.packs[1].synthIndex), "modern_4x12.wav");
    EXPECT_EQ(cabSynthFile(c.packs[0].synthIndex), "");
}

TEST(CabCatalogue, RejectsFoldersWithOneWarningEachAndScansOn) {
    TempDir dir;
    // One case each. packJson only points at its text, so the strings below are named variables
    // that live until the end of the test.
    struct Folder {
        std::string name;
        const char* packJson;  // null: no pack.json
        std::string warning;   // empty: listed
    };
    const std::string a = packJson(3, "Alpha");
    const std::string b = packJson(3, "Beta");
    const std::string c7 = packJson(7, "Seven");
    // Code 4 is free, so only the name can fail: it matches the built-in "User IR" when case is
    // ignored.
    const std::string user = packJson(4, "uSeR iR");
    const std::string alphaAgain = packJson(11, "ALPHA");
    // This one and the next lie just outside the range 0 to 15 on either side.
    const std::string high = packJson(16, "High");
    const std::string low = packJson(-1, "Low");
    const std::string ok = packJson(12, "Twelve");
    const std::vector<Folder> folders = {
        {"A", a.c_str(), ""},
        {"B", b.c_str(), "B: code 3 is taken by 'Alpha', not listed"},
        {"C", c7.c_str(), "C: code 7 is taken by 'Classic: Vintage 2x12', not listed"},
        {"D", user.c_str(), "D: name 'uSeR iR' is taken, not listed"},
        {"E", alphaAgain.c_str(), "E: name 'ALPHA' is taken, not listed"},
        {"F", high.c_str(), "F: code 16 is outside 0..15, not listed"},
        {"G", low.c_str(), "G: code -1 is outside 0..15, not listed"},
        {"H", nullptr, "H: no pack.json, not listed"},
        {"I", R"({"format": "olvaren-cab-pack", "code": 1, "name": 5})", "I: \"name\" must be a string, not listed"},
        {"J", R"({"format": "olvaren-cab-pack", "code": 1, "name": "J", "unit": {}})",
         "J: \"unit\" must be a string, not listed"},
        {"K", R"({"format": "olvaren-cab-pack", "code": 1, "name": "K", "mics": [{"token": "a", "name": "b", "type": 1}]})",
         "K: mic \"type\" must be a string, not listed"},
        {"L", R"({"format": "olvaren-cab-pack", "code": 1, "name": "L"} extra)",
         "L: pack.json: missing or not JSON, not listed"},
        {"M", R"({"format": "olvaren-cab-pack", "code": 1, "name": "M", "unit": "IN"})",
         "M: unit \"IN\": only \"in\" is supported, not listed"},
        {"N", ok.c_str(), ""},
    };
    writeMics(dir);
    // Plain files beside the pack folders are skipped without a warning.
    dir.write("mic_position/readme.txt", "a plain file is no pack");
    for (const auto& f : folders) {
        fs::create_directories(dir / "mic_position" / f.name);
        if (f.packJson) dir.write("mic_position/" + f.name + "/pack.json", f.packJson);
    }
    // It has no pack.json, so visiting it would add a warning and break the comparison below.
    fs::create_directories(dir / "mic_position" / "N" / "deeper");  // not visited

    const auto catalogue = buildCabCatalogue(dir.path());
    std::vector<std::string> expected;
    for (const auto& f : folders)
        if (!f.warning.empty()) expected.push_back(f.warning);
    // Compares texts, number and order at once: one warning for each rejected folder, none for A
    // and N.
    EXPECT_EQ(catalogue.warnings, expected);
    // Only codes 3 and 12 join the built-in ones, so the scan went on to the last folder after all
    // the rejections.
    EXPECT_EQ(codes(catalogue), (std::vector<int32_t>{3, 5, 6, 7, 8, 9, 12}));
    const CabPackInfo* alpha = catalogue.entryFor(3);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->name, "Alpha");
    EXPECT_EQ(alpha->kind, kCabFilePack);
    // The entry keeps the pack's own folder, not the IR root.
    EXPECT_EQ(alpha->folder, dir / "mic_position" / "A");
    EXPECT_EQ(alpha->manifest.name, "Alpha");
}

TEST(CabCatalogue, FoldersAreScannedInByteOrder) {
    TempDir dir;
    writeMics(dir);
    // "a" is byte 0x61 and "B" is 0x42, so B is scanned first and takes code 3. An order that
    // ignores case would let "Lower" win. The files are written in the opposite order, so creation
    // order cannot explain the result.
    dir.write("mic_position/a/pack.json", packJson(3, "Lower"));
    dir.write("mic_position/B/pack.json", packJson(3, "Upper"));
    const auto c = buildCabCatalogue(dir.path());
    ASSERT_NE(c.entryFor(3), nullptr);
    EXPECT_EQ(c.entryFor(3)->name, "Upper");
    EXPECT_EQ(c.warnings, (std::vector<std::string>{"a: code 3 is taken by 'Upper', not listed"}));
}

TEST(CabCatalogue, EntriesSortByCodeWithTheirCodeIndex) {
    TempDir dir;
    writeMics(dir);
    // Folder order gives the codes 12, 0, 3, so the sorted result cannot come from the scan alone.
    dir.write("mic_position/p1/pack.json", packJson(12, "Twelve"));
    dir.write("mic_position/p2/pack.json", packJson(0, "Zero"));
    dir.write("mic_position/p3/pack.json", packJson(3, "Three"));
    const auto c = buildCabCatalogue(dir.path());
    EXPECT_TRUE(c.warnings.empty());
    EXPECT_EQ(codes(c), (std::vector<int32_t>{0, 3, 5, 6, 7, 8, 9, 12}));
    for (size_t i = 0; i < c.packs.size(); ++i) EXPECT_EQ(c.codeIndex[c.packs[i].code], static_cast<int32_t>(i));
    for (int32_t code : {1, 2, 4, 10, 11, 13, 14, 15}) EXPECT_EQ(c.codeIndex[code], -1);
    // entryFor() must check the range before it uses the code as an index: -1, 16 and the smallest
    // int32 lie outside the table. Code 1 is inside it but unused. All four give null.
    for (int32_t code : {-1, 16, 1, std::numeric_limits<int32_t>::min()}) EXPECT_EQ(c.entryFor(code), nullptr);
    EXPECT_EQ(c.entryFor(12)->name, "Twelve");
}

TEST(CabCatalogue, KeepsTheRootMicList) {
    TempDir dir;
    // The confidence is left out here, which is accepted; only a value of the wrong type is
    // refused.
    dir.write("mic_position/mics.json", R"({"mics": [{"token": "MK7", "name": "Mark 7"}]})");
    const auto c = buildCabCatalogue(dir.path());
    EXPECT_TRUE(c.warnings.empty());
    ASSERT_EQ(c.mics.size(), 1u);
    EXPECT_EQ(c.mics[0].name, "Mark 7");

    dir.write("mic_position/mics.json", R"({"mics": [{"token": "MK7", "name": "Mark 7", "confidence": 1}]})");
    const auto bad = buildCabCatalogue(dir.path());
    // One bad field empties the whole mic list, and the reason is given as a warning.
    // buildCabCatalogue() reads the folder anew, so it sees the changed file.
    EXPECT_TRUE(bad.mics.empty());
    EXPECT_EQ(bad.warnings, (std::vector<std::string>{"mic \"confidence\" must be a string"}));
}

TEST(CabCatalogue, CachesOneCatalogueForEachPathText) {
    TempDir dir;
    writeMics(dir);
    const CabCatalogue& first = cabCatalogue(dir.path());
    // Written after the first call, so it can only appear in a catalogue that is built later.
    dir.write("mic_position/late/pack.json", packJson(2, "Late"));
    const CabCatalogue& second = cabCatalogue(dir.path());
    // The same object, not an equal one: the folder is not read again, and the new pack stays
    // unseen.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.entryFor(2), nullptr);
    // Another text for the same folder is another catalogue, built now.
    const CabCatalogue& other = cabCatalogue(dir.path() / ".");
    EXPECT_NE(&other, &first);
    EXPECT_NE(other.entryFor(2), nullptr);
}

TEST(CabCatalogue, DefaultCatalogueAsksForTheIrFolderEachTime) {
    TempDir a, b;
    {
        // The inner scope ends this setting before the next one is made. Comparing addresses shows
        // that the default is the cached catalogue of that folder.
        ScopedEnv env("VESH_IR_DIR", a.path().string());
        EXPECT_EQ(&defaultCabCatalogue(), &cabCatalogue(a.path()));
    }
    ScopedEnv env("VESH_IR_DIR", b.path().string());
    // The variable is read on each call; a default remembered from the first one would still be
    // that of folder a.
    EXPECT_EQ(&defaultCabCatalogue(), &cabCatalogue(b.path()));
}

TEST(CabCatalogue, ThePacksTheToolWritesListWithoutWarnings) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(vesh::irpack::writeDemoIrFolder(dir.path(), 48000, error)) << error;
    const auto written = buildCabCatalogue(dir.path());
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(written.warnings.empty()) << written.warnings.front();
    // The tool writes packs 0, 1 and 3; the codes 5 to 9 are built in.
    EXPECT_EQ(codes(written), (std::vector<int32_t>{0, 1, 3, 5, 6, 7, 8, 9}));
    EXPECT_EQ(written.mics.size(), vesh::irpack::demoMics().size());

    // Both microphones' "Cab IR" defaults name a file pack the bundle's tool writes.
    OlvarenVesh::ParamTable table;
    table.setDefaults();
    for (int32_t id : {401, 409}) {
        // The table holds normalized values, so the default is turned back into one of the 16
        // codes before the lookup. Changing a default to a code the tool does not write fails
        // here.
        const CabPackInfo* entry = written.entryFor(OlvarenVesh::normalizedToIndex(table.value(id), 16));
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(entry->kind, kCabFilePack) << id;
    }
}

}  // namespace
