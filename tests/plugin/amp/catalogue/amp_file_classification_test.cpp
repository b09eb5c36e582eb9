/*
 * Turns sample files and strings into a numeric class plus a line of text, and compares dotted
 * version numbers. Most cases go through classifyAmpFile on real files in a temporary folder;
 * classifyNamModel takes the text of a model directly, and compareDottedVersions takes two
 * strings. In the tables 0 stands for an amp package, 1 for an amp model, 2 for a capture and 3
 * for a file that is refused or can't be opened. The expected texts are written out in full, so a
 * change of wording fails here too.
 */
#include "plugin/amp/catalogue/amp_file_classification.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// The size limit (256 MiB), pinned here rather than read from the code.
constexpr std::size_t k256MiB = 268435456;

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::TempDir;

const std::string kCapture = "NAM capture (single input): goes to the Captures browser, not the amp list";
const std::string kAmpModel = "OlvarenVesh amp model (metadata.vesh)";
const std::string kBadMagic = "not a .veshamp package (bad magic)";
const std::string kInvalidJson = "not a NAM model (invalid JSON)";
const std::string kNoConfig = "not a NAM model (no config)";

// The count is passed as text so that 18446744073709551615, the largest unsigned 64-bit value, is
// compared digit for digit.
std::string multiInput(const std::string& count) {
    return "multi-input NAM model (" + count +
           " inputs) without metadata.vesh: neither a OlvarenVesh amp nor a NAM capture -- rejected";
}

TEST(AmpFileClassification, ClassifiesFixtureFiles) {
    struct Case {
        const char* name;
        std::string content;
        int result;
        std::string text;
    };
    // The first package needs the explicit length 12, since a plain literal would end at its first
    // zero byte. For models, an object in metadata.vesh decides before the inputs are counted:
    // amp.nam has 3 inputs and still gives 1, while the string "yes" doesn't qualify. The first
    // layer's input_size goes before the one in config, so layerfirst.nam counts 1, not 5. A float
    // or negative size doesn't make a model multi-input. A name that is only ".veshamp" has no
    // extension for std::filesystem.
    const Case cases[] = {
        {"Clean.veshamp", std::string("QAMP\x01\x00\x00\x00rest", 12), 0, "amp package"},
        {"Loud.VESHAMP", "QAMP", 0, "amp package"},
        {"three.veshamp", "QAM", 3, kBadMagic},
        {"empty.veshamp", "", 3, kBadMagic},
        {"zip.veshamp", "PK\x03\x04", 3, kBadMagic},
        {"lower.veshamp", "qamp", 3, kBadMagic},
        {"broken.nam", "{\"config\": ", 3, kInvalidJson},
        {"commented.nam", "{\"config\": {} /* no */}", 3, kInvalidJson},
        {"array.nam", "[{\"config\": {}}]", 3, kNoConfig},
        {"noconfig.nam", "{\"metadata\": {\"vesh\": {}}}", 3, kNoConfig},
        {"amp.nam", R"({"config": {"layers": [{"input_size": 3}]}, "metadata": {"vesh": {}}})", 1, kAmpModel},
        {"AMP.NAM", R"({"config": null, "metadata": {"vesh": {"id": "x"}}})", 1, kAmpModel},
        {"veshstring.nam", R"({"config": {"layers": [{"input_size": 2}]}, "metadata": {"vesh": "yes"}})",
         3, multiInput("2")},
        {"fallback.nam", R"({"config": {"input_size": 3, "layers": [{"channels": 8}]}})", 3, multiInput("3")},
        {"layerfirst.nam", R"({"config": {"input_size": 5, "layers": [{"input_size": 1}]}})", 2, kCapture},
        {"float.nam", R"({"config": {"layers": [{"input_size": 2.0}]}})", 2, kCapture},
        {"negative.nam", R"({"config": {"input_size": -4}})", 2, kCapture},
        {"huge.nam", R"({"config": {"input_size": 18446744073709551615}})", 3,
         multiInput("18446744073709551615")},
        {"single.nam", R"({"version": "0.5.4", "architecture": "WaveNet", "config": {"layers": [{"input_size": 1}]}})",
         2, kCapture},
        {"oddconfig.nam", R"({"config": [1, 2]})", 2, kCapture},
        {"notes.TXT", "hello", 3, "unknown file type .txt"},
        {"README", "hello", 3, "unknown file type "},
        {".veshamp", "QAMP", 3, "unknown file type "},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto file = dir.write(c.name, c.content);
        std::string text;
        EXPECT_EQ(classifyAmpFile(file, &text), c.result) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        // The text pointer is optional, and leaving it out must not change the class.
        EXPECT_EQ(classifyAmpFile(file), c.result) << c.name << " without text";
    }
}

// A missing .txt reports the failed open and not an unknown type, so opening comes before the
// verdict on the extension. A folder named like a model has to end the same way.
TEST(AmpFileClassification, UnopenableFilesOfAnyKind) {
    TempDir dir;
    fs::create_directories(dir / "folder.nam");
    for (const char* name : {"missing.nam", "missing.veshamp", "missing.txt", "folder.nam"}) {
        const auto file = dir / name;
        std::string text;
        EXPECT_EQ(classifyAmpFile(file, &text), 3) << name;
        EXPECT_EQ(text, "cannot open " + file.string()) << name;
    }
}

TEST(AmpFileClassification, NamFilesAboveTheCeilingAreRejectedUnread) {
    struct Case {
        // Holds sizes past 32 bits; the shift by 40 below is done in this type because it would
        // overflow an int.
        uintmax_t size;
        int result;
        std::string text;
    };
    const std::string tooLarge = "NAM file larger than 268435456 bytes: not read -- rejected";
    // At the ceiling the file is read and classified as usual (the JSON
    // reader stops at the zero padding).
    const Case cases[] = {
        {k256MiB, 2, kCapture},
        {k256MiB + 1, 3, tooLarge},
        {uintmax_t(1) << 40, 3, tooLarge},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.write("big.nam", "{\"config\": {}}");
        // Growing the file fills it with zero bytes after the 14 bytes of JSON. Exactly 268435456
        // bytes still pass, one more is refused.
        fs::resize_file(file, c.size);  // sparse: costs no disk
        std::string text;
        EXPECT_EQ(classifyAmpFile(file, &text), c.result) << c.size;
        EXPECT_EQ(text, c.text) << c.size;
    }
}

TEST(AmpFileClassification, NamTextWithoutAFile) {
    std::string text;
    // Empty text is a JSON error, not a model lacking its config.
    EXPECT_EQ(classifyNamModel("", &text), 3);
    EXPECT_EQ(text, kInvalidJson);
    EXPECT_EQ(classifyNamModel("{\"config\": {}}"), 2);
}

TEST(DottedVersions, NumericOrderWithMissingPartsAsZero) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Parts compare as numbers, so 1.10 beats 1.9, and an empty part counts as zero, so "1..2"
    // equals "1.0.2". With wrap-around, 18446744073709551617 (2^64 + 1) would become 1 and tie
    // with "1". Saturated at 2^64 - 1 it stays larger, and two parts that both reach that value
    // are equal.
    const Case cases[] = {
        {"2", "1.99", 1},
        {"1.0.1", "1", 1},
        {"0.9", "1", -1},
        {"1.10", "1.9", 1},
        {"1.2.3", "1.2.3", 0},
        {"1", "1.0.0", 0},
        {"", "0.0", 0},
        {"", "0.0.1", -1},
        {"007", "7", 0},
        {"1..2", "1.0.2", 0},
        // Parts too large for 64 bits saturate instead of wrapping around.
        {"18446744073709551617", "1", 1},
        {"1.18446744073709551617", "1.18446744073709551614", 1},
        {"99999999999999999999999999999999", "18446744073709551615", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareDottedVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, so each row also covers the opposite order.
        EXPECT_EQ(compareDottedVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

}  // namespace
