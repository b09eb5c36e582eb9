/*
 * Checks how pack.json and mics.json become structs, and which message a bad one yields.
 * readPackManifest loads a file and parsePackManifest takes JSON already in memory; both return a
 * manifest whose error is empty on success. Reading a pack also compiles its file name template,
 * so template errors arrive through the same error text. Mic lists go through readMicList for a
 * file or parseMicList for an array, and the two differ in what they leave behind after a bad mic.
 */
#include "plugin/cab/packs/pack_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using namespace vesh::dsp;
using nlohmann::json;
using vesh::test::TempDir;

// The temporary folder belongs to this call, so tests work on what was read into the manifest and
// not on the file.
CabPackManifest manifestFromText(const std::string& text) {
    TempDir dir;
    return readPackManifest(dir.write("pack.json", text));
}

TEST(PackManifest, MinimalFileTakesTheDefaults) {
    const auto m = manifestFromText(R"({"format": "olvaren-cab-pack", "code": 3, "name": "Clean"})");
    EXPECT_EQ(m.error, "");
    EXPECT_EQ(m.code, 3);
    EXPECT_EQ(m.name, "Clean");
    EXPECT_EQ(m.fileName, kDefaultCabFileName);
    EXPECT_EQ(m.unit, "in");
    EXPECT_TRUE(m.preampAliases.empty());
    EXPECT_TRUE(m.mics.empty());
    // Eight fields show that the default template has already been compiled.
    EXPECT_EQ(m.fields.size(), 8u);
    EXPECT_EQ(m.json["name"], "Clean");
}

TEST(PackManifest, RejectsWithTheFirstProblem) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The three required keys without braces, so that a case can add one bad key or put text
    // behind the object.
    const std::string head = R"("format": "olvaren-cab-pack", "code": 3, "name": "Clean")";
    // Type checks are strict: 3.0 is a float in JSON, and neither a string nor true counts as an
    // integer. An absent or empty name is reported as missing, one of another type as not a
    // string. A comment, or more text after the object, makes the whole file unreadable even
    // though the keys themselves are good.
    const std::vector<Case> cases = {
        {"[1, 2]", "manifest is not a JSON object"},
        {R"({"format": "olvaren-cab-pack", "code": 3.0, "name": "Clean"})", "\"code\" (integer) missing"},
        {R"({"format": "olvaren-cab-pack", "code": "3", "name": "Clean"})", "\"code\" (integer) missing"},
        {R"({"format": "olvaren-cab-pack", "code": true, "name": "Clean"})", "\"code\" (integer) missing"},
        {R"({"format": "olvaren-cab-pack", "name": "Clean"})", "\"code\" (integer) missing"},
        {R"({"format": "Olvaren-Cab-Pack", "code": 3, "name": "Clean"})", "format is not \"olvaren-cab-pack\""},
        {R"({"code": 3, "name": "Clean"})", "format is not \"olvaren-cab-pack\""},
        {R"({"format": 7, "code": 3, "name": "Clean"})", "format is not \"olvaren-cab-pack\""},
        {R"({"format": "olvaren-cab-pack", "code": 3, "name": ""})", "\"name\" missing"},
        {R"({"format": "olvaren-cab-pack", "code": 3})", "\"name\" missing"},
        {R"({"format": "olvaren-cab-pack", "code": 3, "name": ["Clean"]})", "\"name\" must be a string"},
        {"{" + head + R"(, "file_name": 12})", "\"file_name\" must be a string"},
        {"{" + head + R"(, "unit": 1})", "\"unit\" must be a string"},
        {"{" + head + R"(, "unit": "IN"})", "unit \"IN\": only \"in\" is supported"},
        {"{" + head + R"(, "preamp_aliases": ["a", "b"]})", "\"preamp_aliases\" must be an object"},
        {"{" + head + R"(, "mics": {"token": "A"}})", "\"mics\" must be an array"},
        {"{" + head + R"(, "mics": [{"token": "A"}]})", "a mic needs \"token\" and \"name\" strings"},
        {"{" + head + R"(, "mics": [{"token": 1, "name": "A"}]})", "a mic needs \"token\" and \"name\" strings"},
        {"{" + head + R"(, "mics": ["A"]})", "a mic needs \"token\" and \"name\" strings"},
        {"{" + head + R"(, "mics": [{"token": "", "name": "A"}]})", "empty mic token / name"},
        {"{" + head + R"(, "mics": [{"token": "A", "name": "A", "type": 5}]})", "mic \"type\" must be a string"},
        {"{" + head + R"(, "mics": [{"token": "A", "name": "A", "confidence": 0.9}]})",
         "mic \"confidence\" must be a string"},
        {"{" + head + R"(, "file_name": "{position}"})", "file_name lacks {mic}"},
        {"{" + head + "} trailing", "pack.json: missing or not JSON"},
        {"{" + head + "} {}", "pack.json: missing or not JSON"},
        {"{" + head + ", /* note */ \"unit\": \"in\"}", "pack.json: missing or not JSON"},
        {"", "pack.json: missing or not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(manifestFromText(c.text).error, c.error);
    }
}

TEST(PackManifest, MissingFileIsNamedInTheMessage) {
    TempDir dir;
    // An absent file and broken JSON share one message, so a caller can't tell them apart by the
    // error.
    EXPECT_EQ(readPackManifest(dir / "pack.json").error, "pack.json: missing or not JSON");
}

TEST(PackManifest, ReadsAliasesMicsAndCodeBits) {
    // 4294967299 is 2^32 + 3, so keeping the low 32 bits leaves 3. Values that aren't strings are
    // skipped without an error: Odd among the aliases and the 3 inside formerly. A formerly that
    // isn't an array, as for R1, gives an empty list, and the unknown key extra does no harm.
    const auto m = parsePackManifest(json::parse(R"({
        "format": "olvaren-cab-pack", "code": 4294967299, "name": "Room", "unit": "in",
        "file_name": "{position} {mic} {offset}in {distance}in {preamp}",
        "preamp_aliases": {"Crunch": "Drive", "Odd": 4},
        "mics": [{"token": "MK7", "name": "Mark 7", "type": "dynamic", "confidence": "high",
                  "formerly": ["M7", 3, "MK-7"], "extra": true},
                 {"token": "R1", "name": "Ribbon", "formerly": "R-1"}]})"));
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(m.code, 3);  // the low 32 bits
    EXPECT_EQ(m.preampAliases, (std::map<std::string, std::string>{{"Crunch", "Drive"}}));
    ASSERT_EQ(m.mics.size(), 2u);
    EXPECT_EQ(m.mics[0].type, "dynamic");
    EXPECT_EQ(m.mics[0].confidence, "high");
    EXPECT_EQ(m.mics[0].formerly, (std::vector<std::string>{"M7", "MK-7"}));
    EXPECT_TRUE(m.mics[1].formerly.empty());
    EXPECT_EQ(parsePackManifest(json::parse(R"({"format": "olvaren-cab-pack", "code": -1, "name": "N"})")).code,
              -1);
}

TEST(MicList, ReadsOrReportsTheFile) {
    struct Case {
        const char* text;  // null: no file
        std::string message;
        size_t count;
    };
    // A missing mics key means an empty list and no message, while an absent file is reported. A
    // top-level array gets the same message as broken JSON. One bad mic empties the result, even
    // when a good one stands before it.
    const std::vector<Case> cases = {
        {nullptr, "no mics.json", 0},
        {"{}", "", 0},
        {R"({"mics": []})", "", 0},
        {R"({"mics": [{"token": "A", "name": "Alpha"}, {"token": "B", "name": "Beta"}]})", "", 2},
        {R"([{"token": "A", "name": "Alpha"}])", "mics.json: not JSON", 0},
        {"{} // comment", "mics.json: not JSON", 0},
        {"{\"mics\": /* x */ []}", "mics.json: not JSON", 0},
        {"{} x", "mics.json: not JSON", 0},
        {R"({"mics": {}})", "\"mics\" must be an array", 0},
        {R"({"mics": [{"token": "A", "name": "Alpha"}, {"token": "B"}]})",
         "a mic needs \"token\" and \"name\" strings", 0},
        {R"({"mics": [{"token": "A", "name": "Alpha", "type": []}]})", "mic \"type\" must be a string", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        TempDir dir;
        if (c.text) dir.write("mics.json", c.text);
        // Starting from a stale text shows that a successful read clears the message.
        std::string message = "stale";
        EXPECT_EQ(readMicList(dir / "mics.json", &message).size(), c.count);
        EXPECT_EQ(message, c.message);
        // The message pointer is optional, and the result must be the same without it.
        EXPECT_EQ(readMicList(dir / "mics.json", nullptr).size(), c.count);
    }
}

TEST(MicList, FormerlyKeepsItsStringsInOrder) {
    TempDir dir;
    dir.write("mics.json", R"({"mics": [{"token": "A", "name": "Alpha", "formerly": ["x", 2, "y"]},
                                        {"token": "B", "name": "Beta", "formerly": "z"}]})");
    std::string message;
    const auto mics = readMicList(dir / "mics.json", &message);
    ASSERT_EQ(mics.size(), 2u);
    EXPECT_EQ(mics[0].formerly, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(mics[1].formerly.empty());
}

TEST(MicList, ParseKeepsTheMicsBeforeABadOne) {
    std::vector<CabMicInfo> mics;
    std::string message;
    // Unlike readMicList, which returns nothing after a bad mic, the parser leaves A in the
    // output, so a caller must look at the returned flag before using mics.
    EXPECT_FALSE(parseMicList(json::parse(R"([{"token": "A", "name": "Alpha"}, {"token": "B", "name": ""}])"), mics,
                              message));
    EXPECT_EQ(message, "empty mic token / name");
    ASSERT_EQ(mics.size(), 1u);
    EXPECT_EQ(mics[0].token, "A");
}

}  // namespace
