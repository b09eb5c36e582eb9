/*
 * Checks how pack folders get their names and how long the paths below them may become. Lengths
 * are counted in UTF-16 units, not bytes: the unit helpers come first, then the cutting of one
 * name, then the two limits built on them, 200 for pack folders and 240 for imported files. Most
 * expected values sit right at a limit, so a change of one unit shows.
 */
#include "plugin/library/pack_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/library/utf16_units.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;

// A folder path of exactly n UTF-16 units.
fs::path folderOfUnits(std::size_t n) { return fs::path("/" + std::string(n - 1, 'f')); }

// A zip is named after its own file, without folders and with only the last extension removed.
// Otherwise a browser download takes the last non-empty part of the page's path, decoded and
// without query or fragment, or "Downloads" if nothing usable is left. Single files from other
// sources go to "Imported".
TEST(PackPaths, PackFolderFromTheSource) {
    struct Case {
        DownloadSource source;
        bool zip;
        const char* pack;
    };
    const Case cases[] = {
        {{"browser", "https://www.tone3000.com/tones", "", "a.nam"}, false, "Downloads"},
        {{"browser", "https://www.tone3000.com/tones/Big%20Amp?x=1#f", "", "a.wav"}, false, "Big Amp"},
        {{"browser", "https://host/a//b/", "", "a.nam"}, false, "b"},
        {{"browser", "https://host/u/%2E%2E", "", "a.nam"}, false, "Downloads"},  // cleaned to nothing
        {{"browser", "https://host", "", "a.nam"}, false, "Downloads"},
        {{"browser", "host/a/b", "", "a.nam"}, false, "Downloads"},
        {{"drop", "https://host/a/b", "", "a.b.c.zip"}, true, "a.b.c"},
        {{"browser", "https://host/a/b", "", "dir/Pack.zip"}, true, "Pack"},
        {{"file", "", "", ".zip"}, true, "_zip"},
        {{"drop", "https://host/a/b", "", "x.nam"}, false, "Imported"},
        {{"file", "", "", "x.wav"}, false, "Imported"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(packFolderFromUrl(c.source, c.zip), c.pack) << c.source.pageUrl << " " << c.source.downloadName;
}

TEST(PackPaths, UnitCounting) {
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("\xC3\xA9\xE2\x82\xAC"), 2u);  // two BMP characters
    EXPECT_EQ(utf16Length("\xF0\x9F\x8E\xB8"), 2u);      // one surrogate pair
    // A byte that is not valid UTF-8 counts as one unit.
    EXPECT_EQ(utf16Length("a\xFF"), 2u);
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("x\xF0\x9F\x8E\xB8\xC3\xA9")), "x\xF0\x9F\x8E\xB8\xC3\xA9");
}

TEST(PackPaths, WideNamesNeverSplitAPair) {
    const std::u16string pair = u"ab\U0001F3B8c";  // a, b, high, low, c
    // Three units would end between the halves of the pair, so the first half goes too and two
    // remain.
    EXPECT_EQ(truncateWideName(pair, 3), u"ab");
    EXPECT_EQ(truncateWideName(pair, 4), u"ab\U0001F3B8");
    // The cut leaves "name. ", whose trailing dot and space are then removed.
    EXPECT_EQ(truncateWideName(u"name. .x", 6), u"name");
    EXPECT_EQ(truncateWideName(u"keep. ", 6), u"keep. ");  // not cut: unchanged
}

TEST(PackPaths, PackNameFitsTwoHundredUnits) {
    const std::string pack(300, 'p');
    struct Case {
        std::size_t folderUnits;
        std::size_t packUnits;
    };
    // The name gets 190 units less the folder's, but at least 8: 190 - 181 = 9 and 190 - 182 = 8,
    // while a folder of 190 would leave none.
    const Case cases[] = {{50, 140}, {190, 8}, {182, 8}, {181, 9}};
    for (const auto& c : cases) {
        const auto name = fitPackFolderName(pack, folderOfUnits(c.folderUnits), "/IRs");
        EXPECT_EQ(name.size(), c.packUnits) << c.folderUnits;
    }
    EXPECT_EQ(fitPackFolderName("Short", folderOfUnits(50), "/IRs"), "Short");
    EXPECT_EQ(fitPackFolderName(std::string(300, '.'), folderOfUnits(50), "/IRs"), "Download");
    // Units, not bytes: 150 two-byte characters are 150 units.
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(fitPackFolderName(wide, folderOfUnits(50), "/IRs"), wide.substr(0, 280));
}

TEST(PackPaths, ImportTargetsStayWithinTwoHundredFortyUnits) {
    const fs::path pack = folderOfUnits(100);
    const std::vector<std::string> nested = {std::string(80, 'a'), std::string(80, 'b'), "tone.nam"};
    EXPECT_EQ(importTargetPath(pack, {"a", "tone.nam"}, ""), pack / "a" / "tone.nam");
    // With its folders the path would need 100 + 81 + 81 + 9 = 271 units.
    EXPECT_EQ(importTargetPath(pack, nested, ""), pack / "tone.nam");  // sub-folders dropped

    const std::string longName = std::string(150, 'n') + ".nam";
    const fs::path cut = importTargetPath(pack, {"x", longName}, "");
    // 100 for the folder, 1 for the slash, 135 for the stem and 4 for the extension make 240.
    EXPECT_EQ(cut, pack / (std::string(135, 'n') + ".nam"));
    EXPECT_EQ(cut.native().size(), 240u);

    const std::string record = std::string(150, 'r') + ".zip.tone3000.json";
    // The given suffix survives whole, so the cut falls on the part before it.
    const fs::path recordPath = importTargetPath(pack, {record}, ".tone3000.json");
    EXPECT_EQ(recordPath.filename().native().substr(recordPath.filename().native().size() - 14), ".tone3000.json");
    EXPECT_EQ(recordPath.native().size(), 240u);

    EXPECT_EQ(importTargetPath(folderOfUnits(228), {std::string(50, 'z') + ".nam"}, ""), fs::path());  // 4+228+9 > 240
    // 240 - 227 - 1 - 4 leaves a stem of 8, the shortest accepted; one unit less gives an empty
    // path.
    EXPECT_EQ(importTargetPath(folderOfUnits(227), {std::string(50, 'z') + ".nam"}, ""),
              folderOfUnits(227) / (std::string(8, 'z') + ".nam"));
    EXPECT_EQ(importTargetPath(folderOfUnits(200), {std::string(50, '.') + "x.nam"}, ""),
              fs::path());  // the cut stem is all dots
    EXPECT_EQ(importTargetPath(pack, {}, ""), fs::path());
}

}  // namespace
