/*
 * Checks the translation of a file name template into a regular expression with one capture group
 * per field. fileNameExpression returns the expression, the fields in group order and an error
 * text; compileFileNameTemplate takes the same input from a manifest and leaves the compiled
 * pattern or the error in it. The second test then matches whole file names against the default
 * pattern.
 */
#include "plugin/cab/packs/file_name_template.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using namespace vesh::dsp;

// The default template without speaker, cab and size, which shows that those three are optional.
const std::string kFive = "{position} {mic} {offset}in {distance}in {preamp}";

TEST(FileNameTemplate, CompilesOrNamesTheFirstProblem) {
    struct Case {
        std::string fileName;
        std::string unit;
        std::string expression;  // expected text when it compiles
        std::vector<std::string> fields;
        std::string error;  // expected message when it fails
    };
    // The last field may contain spaces, hence (.+), unless a suffix follows it: with x added,
    // preamp becomes (\S+)x. Tabs, line breaks and repeated spaces separate parts just as one
    // space does, and those at the ends are dropped. A part ends at a space even inside an open
    // brace, so the message names {mic alone. When mic and preamp are both absent, mic is the one
    // reported.
    const std::vector<Case> cases = {
        {kDefaultCabFileName, "in",
         R"(^(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+([0-9.]+)in\s+([0-9.]+)in\s+(.+)\.wav$)",
         {"speaker", "position", "cab", "size", "mic", "offset", "distance", "preamp"}, ""},
        {kFive, "in", R"(^(\S+)\s+(\S+)\s+([0-9.]+)in\s+([0-9.]+)in\s+(.+)\.wav$)",
         {"position", "mic", "offset", "distance", "preamp"}, ""},
        {kFive + "x", "in", R"(^(\S+)\s+(\S+)\s+([0-9.]+)in\s+([0-9.]+)in\s+(\S+)x\.wav$)",
         {"position", "mic", "offset", "distance", "preamp"}, ""},
        {"\t{position}\n {mic}  {offset}in\r{distance}in\v{preamp}\f", "in",
         R"(^(\S+)\s+(\S+)\s+([0-9.]+)in\s+([0-9.]+)in\s+(.+)\.wav$)",
         {"position", "mic", "offset", "distance", "preamp"}, ""},
        {"{position} {mic} {offset} {distance}in {preamp}", "in", "", {},
         "{offset} must be followed by the unit \"in\""},
        {"{position} {mic} {offset}in {distance}in {mic}", "in", "", {}, "file_name repeats {mic}"},
        {"{position}-{mic} {offset}in {distance}in {preamp}", "in", "", {},
         "file_name suffix \"-{mic}\": letters only"},
        {"{position} {} {offset}in {distance}in {preamp}", "in", "", {}, "file_name part \"{}\" is not {field}"},
        {"{position} mic {offset}in {distance}in {preamp}", "in", "", {},
         "file_name part \"mic\" is not {field}"},
        {"{position} {mic {offset}in {distance}in {preamp}", "in", "", {},
         "file_name part \"{mic\" is not {field}"},
        {"{position} {mic} {offset}in {distance}in", "in", "", {}, "file_name lacks {preamp}"},
        {"{position} {offset}in {distance}in", "in", "", {}, "file_name lacks {mic}"},
        {"", "in", "", {}, "file_name lacks {position}"},
        // The unit is checked before any part, even a broken one.
        {"nonsense {x", "IN", "", {}, "unit \"IN\": only \"in\" is supported"},
        {kFive, "cm", "", {}, "unit \"cm\": only \"in\" is supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName + " / " + c.unit);
        std::string expression, error;
        std::vector<std::string> fields;
        const bool ok = fileNameExpression(c.fileName, c.unit, expression, fields, error);
        EXPECT_EQ(ok, c.error.empty());
        EXPECT_EQ(error, c.error);
        if (ok) {
            EXPECT_EQ(expression, c.expression);
            EXPECT_EQ(fields, c.fields);
        }

        // The same input through a manifest must end in the same message, so that the two entry
        // points can't drift apart.
        CabPackManifest manifest;
        manifest.fileName = c.fileName;
        manifest.unit = c.unit;
        EXPECT_EQ(compileFileNameTemplate(manifest), c.error.empty());
        EXPECT_EQ(manifest.error, c.error);
    }
}

TEST(FileNameTemplate, MatchesNamesIgnoringCaseAndSpacing) {
    CabPackManifest manifest;
    // A fresh manifest already holds the default template and unit, so it compiles without being
    // filled in.
    ASSERT_TRUE(compileFileNameTemplate(manifest));
    struct Case {
        std::string name;
        bool matches;
    };
    // Case is ignored in the unit and the extension. The last name has no speaker, so the five
    // word groups take everything up to 1in, 2in becomes the offset, and Clean can't be a
    // distance.
    const std::vector<Case> cases = {
        {"G12 Cap Closed 4x12 MK7 1in 2in Clean.wav", true},
        {"G12 Cap Closed 4x12 MK7 1IN 2In Clean Boost.WAV", true},
        {"G12\tCap  Closed 4x12 MK7 0.5in 2in Clean.wav", true},
        {"G12 Cap Closed 4x12 MK7 1cm 2in Clean.wav", false},
        {"G12 Cap Closed 4x12 MK7 1in 2in Clean.aif", false},
        {"Cap Closed 4x12 MK7 1in 2in Clean.wav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::regex_match(c.name, manifest.pattern), c.matches);
    }
}

}  // namespace
