/*
 * Runs a table of names through isValidPresetName and compares each verdict with the expected one.
 * The cases pin a length limit counted in bytes, the refusal of dots and spaces at the ends, of
 * separators and control bytes, and of Windows device names in mixed case or before an extension.
 */
#include "plugin/presets/preset_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using OlvarenVesh::isValidPresetName;

TEST(PresetNames, RefusesWhatCannotBeAFileNameEverywhere) {
    struct Case {
        const char* label;
        std::string name;
        bool valid;
    };
    // The delete byte is split into two literals because a hex escape swallows the hex digits
    // after it, "b" included. com0, com10 and console guard against matching device names by
    // prefix.
    const Case cases[] = {
        {"empty", "", false},
        {"64 bytes", std::string(64, 'a'), true},
        {"65 bytes", std::string(65, 'a'), false},
        {"ends in a dot", "Lead.", false},
        {"begins with a dot", ".Lead", false},
        {"begins with a space", " Lead", false},
        {"ends with a space", "Lead ", false},
        {"device name", "COM1", false},
        {"device name before an extension", "lpt9.x", false},
        {"device name in mixed case", "Con.backup", false},
        {"plain device name", "nul", false},
        {"slash", "a/b", false},
        {"backslash", "a\\b", false},
        {"colon", "a:b", false},
        {"control byte", "a\tb", false},
        {"delete byte", "a\x7f" "b", false},
        {"plain name", "Lead 1", true},
        {"com0 is no device", "com0", true},
        {"com10 is no device", "com10", true},
        {"console is no device", "console", true},
        {"umlauts", "Gr\xc3\xbcn \xc3\xa4\xc3\xb6", true},
        {"inner dot", "v1.2", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidPresetName(c.name), c.valid) << c.label;
}

}  // namespace
