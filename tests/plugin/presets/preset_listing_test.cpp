/*
 * Checks which presets and categories are found under a root folder and in what order they are
 * listed. The tests build small folder trees, list them, and compare "category/name" labels, which
 * labelsOf makes from the entries in the order received. User and factory roots follow different
 * rules for loose files and for sorting, so each has its own test. The last test covers the
 * comparison functions for names and categories directly.
 */
#include "plugin/presets/preset_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/presets/preset_files.h"
#include "plugin/presets/preset_order.h"
#include "tests/support/temp_dir.h"

namespace {

// The size limit (16 MiB), pinned here rather than read from the code.
constexpr std::size_t k16MiB = 16777216;

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::TempDir;

std::vector<std::string> labelsOf(const std::vector<PresetEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.category + "/" + e.name);
    return out;
}

TEST(PresetListing, UserRootCategoriesAndPresets) {
    TempDir root;
    root.write("a.veshpreset", "{}");
    root.write("B.VESHPRESET", "{}");
    root.write("notes.txt", "");
    root.write("Clean/x.veshpreset", "{}");
    root.write("Clean/deeper/z.veshpreset", "{}");
    root.write("User/y.veshpreset", "{}");
    root.write("bad name./w.veshpreset", "{}");
    fs::create_directories(root / "folder.veshpreset");

    // User comes first, and a folder counts as a category even if it ends in .veshpreset. The
    // folder "bad name." is not offered as a category, although its preset is still listed below.
    EXPECT_EQ(listPresetCategories(root.path()), (std::vector<std::string>{"User", "Clean", "folder.veshpreset"}));
    const auto presets = listUserPresets(root.path());
    // Loose files join the User category together with those in the User folder. The extension
    // matches in either case, and files two levels down are not listed.
    EXPECT_EQ(labelsOf(presets), (std::vector<std::string>{"User/a", "User/B", "User/y", "bad name./w", "Clean/x"}));
    EXPECT_EQ(presets.front().path, root / "a.veshpreset");
    EXPECT_FALSE(presets.front().factory);
    EXPECT_EQ(presets.front().order, 1000);
}

TEST(PresetListing, MissingRootsHoldNothing) {
    TempDir dir;
    for (const fs::path& root : {fs::path(), dir / "missing", dir.write("file", "")}) {
        // User is offered even when the root is empty, missing or a plain file.
        EXPECT_EQ(listPresetCategories(root), std::vector<std::string>{"User"}) << root;
        EXPECT_TRUE(listUserPresets(root).empty()) << root;
        EXPECT_TRUE(listFactoryPresets(root).empty()) << root;
    }
}

TEST(PresetListing, FactoryPresetsByCategoryOrderAndName) {
    TempDir root;
    root.write("Amps/two.veshpreset", R"({"order": 2})");
    root.write("Amps/none.veshpreset", R"({"name": "none"})");
    root.write("Amps/one.veshpreset", R"({"order": 1})");
    root.write("Amps/b5.veshpreset", R"({"order": 5.0})");
    root.write("Amps/A5.veshpreset", R"({"order": 5})");
    root.write("Amps/broken.veshpreset", R"({"order": 1,)");
    root.write("Amps/string.veshpreset", R"({"order": "1"})");
    // The padding alone is 16 MiB, so the text around it pushes the file 23 bytes over the limit.
    // Its order of 1 is therefore not used, and it sorts with 1000.
    root.write("Amps/huge.veshpreset",
               R"({"order": 1, "pad": ")" + std::string(k16MiB, ' ') + "\"}");
    root.write("User/u.veshpreset", "{}");
    root.write("Clean/c.veshpreset", R"({"order": -3})");
    root.write("loose.veshpreset", R"({"order": 0})");

    const auto presets = listFactoryPresets(root.path());
    // The category is compared first, so the -3 in Clean does not move it ahead of Amps. Then
    // comes the order, where 5 and 5.0 tie and the name decides. User gets no special place here,
    // and the loose file is not listed.
    EXPECT_EQ(labelsOf(presets),
              (std::vector<std::string>{"Amps/one", "Amps/two", "Amps/A5", "Amps/b5", "Amps/broken", "Amps/huge",
                                        "Amps/none", "Amps/string", "Clean/c", "User/u"}));
    for (const auto& e : presets) {
        EXPECT_TRUE(e.factory) << e.name;
        if (e.name == "broken" || e.name == "huge" || e.name == "string") {
            EXPECT_EQ(e.order, 1000) << e.name;
        }
    }
    EXPECT_EQ(presets[8].order, -3);
}

TEST(PresetOrder, NamesCompareWithoutCaseThenByBytes) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Names that differ only in case fall back to their bytes, so Clean precedes clean. Bytes
    // compare as unsigned: 0xc3 sorts after z, whereas as a signed char it would be negative and
    // come first.
    const Case cases[] = {
        {"Clean", "clean", true}, {"clean", "Clean", false}, {"abc", "ABD", true},
        {"ab", "abc", true},      {"Z", "a", false},         {"\xc3\xa4", "z", false},
    };
    for (const auto& c : cases) EXPECT_EQ(lessNoCase(c.a, c.b), c.less) << c.a << " < " << c.b;
    EXPECT_TRUE(categoryLess("User", "Amps"));
    EXPECT_FALSE(categoryLess("Amps", "User"));
    // A category is not less than itself, which sorting requires of a comparison.
    EXPECT_FALSE(categoryLess("User", "User"));
}

}  // namespace
