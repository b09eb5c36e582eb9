/*
 * Checks both directions between a preset's place on disk and its category and name.
 * userPresetPath builds a path from the two, while resolveUserPreset and resolveFactoryPreset take
 * a path apart into a PresetEntry and refuse what lies outside their root. The tests lay out real
 * folders and symbolic links in a temporary directory, because where a link leads can only be told
 * from the disk.
 */
#include "plugin/presets/preset_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::TempDir;

TEST(PresetPaths, UserPresetPathPutsUserPresetsInTheRoot) {
    const fs::path root = "/presets";
    // Only the exact spelling "User" and the empty category stand for the root; "user" is an
    // ordinary folder, so the comparison must stay case-sensitive.
    EXPECT_EQ(userPresetPath(root, "User", "Lead"), root / "Lead.veshpreset");
    EXPECT_EQ(userPresetPath(root, "", "Lead"), root / "Lead.veshpreset");
    EXPECT_EQ(userPresetPath(root, "Clean", "Lead"), root / "Clean" / "Lead.veshpreset");
    EXPECT_EQ(userPresetPath(root, "user", "Lead"), root / "user" / "Lead.veshpreset");
}

TEST(PresetPaths, ResolvesOnlyPresetsInsideTheirStore) {
    TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "Clean");
    fs::create_directories(dir / "outside");
    dir.write("outside/o.veshpreset", "{}");
    dir.write("root/Clean/x.veshpreset", "{}");
    // By its text, root/Linked/o.veshpreset is a file in a category. Only following the link shows
    // that it ends in outside.
    fs::create_directory_symlink(dir / "outside", root / "Linked");
    fs::create_symlink(dir / "outside" / "o.veshpreset", root / "l.veshpreset");

    enum Store { user, factory };
    struct Case {
        const char* label;
        Store store;
        fs::path file;
        bool resolved;
        std::string category;
        std::string name;
    };
    // What counts is the number of elements below the root: one or two for a user preset, exactly
    // two for a factory one. Dot-dots are resolved first, so Clean/../y.veshpreset is the single
    // element y.veshpreset in "User". The file need not exist: nothing creates New/n.veshpreset.
    const Case cases[] = {
        {"in the root", user, root / "x.VeshPreset", true, "User", "x"},
        {"in a category", user, root / "Clean" / "x.veshpreset", true, "Clean", "x"},
        {"not yet written", user, root / "New" / "n.veshpreset", true, "New", "n"},
        {"three elements", user, root / "sub" / "deeper" / "x.veshpreset", false, "", ""},
        {"outside the root", user, dir / "outside" / "o.veshpreset", false, "", ""},
        {"dot-dot escape", user, root / "Clean" / ".." / ".." / "outside" / "o.veshpreset", false, "", ""},
        {"dot-dot staying inside", user, root / "Clean" / ".." / "y.veshpreset", true, "User", "y"},
        {"linked folder leading out", user, root / "Linked" / "o.veshpreset", false, "", ""},
        {"linked file leading out", user, root / "l.veshpreset", false, "", ""},
        {"other extension", user, root / "x.json", false, "", ""},
        {"empty path", user, fs::path(), false, "", ""},
        {"factory category", factory, root / "Clean" / "x.veshpreset", true, "Clean", "x"},
        {"factory root file", factory, root / "x.veshpreset", false, "", ""},
        {"factory three elements", factory, root / "a" / "b" / "x.veshpreset", false, "", ""},
    };
    for (const auto& c : cases) {
        PresetEntry entry;
        // A marker value: a resolver that assigned or reset order would fail the comparison with 7
        // below.
        entry.order = 7;
        const bool resolved = c.store == user ? resolveUserPreset(root, c.file, entry)
                                              : resolveFactoryPreset(root, c.file, entry);
        EXPECT_EQ(resolved, c.resolved) << c.label;
        if (!resolved || !c.resolved) continue;
        EXPECT_EQ(entry.category, c.category) << c.label;
        EXPECT_EQ(entry.name, c.name) << c.label;
        EXPECT_EQ(entry.factory, c.store == factory) << c.label;
        EXPECT_EQ(entry.order, 7) << c.label;
        EXPECT_TRUE(entry.path.is_absolute()) << c.label;
    }
    PresetEntry entry;
    EXPECT_FALSE(resolveUserPreset(fs::path(), root / "x.veshpreset", entry));
}

TEST(PresetPaths, ResolvesInsideALinkedRoot) {
    TempDir dir;
    dir.write("real/Clean/x.veshpreset", "{}");
    fs::create_directory_symlink(dir / "real", dir / "link");
    PresetEntry entry;
    // The root is given through the link and the file through the real folder, so comparing the
    // texts alone would place the file outside. Both sides have to be resolved before they are
    // compared.
    ASSERT_TRUE(resolveUserPreset(dir / "link", dir / "real" / "Clean" / "x.veshpreset", entry));
    EXPECT_EQ(entry.category, "Clean");
    EXPECT_EQ(entry.path, fs::canonical(dir / "real" / "Clean" / "x.veshpreset"));
}

}  // namespace
