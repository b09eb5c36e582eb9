/*
 * Checks two conversions that belong together: relativeUnder turns a preset path into text,
 * shortened when the file lies below the root, and resolveUnder turns such text back into a path.
 * Both are driven by tables of literal paths, and nothing is created on disk for them. The
 * expected values assume POSIX path rules.
 */
#include "plugin/midi/recall_paths.h"

#include <gtest/gtest.h>

namespace {

using namespace OlvarenVesh;
namespace fs = std::filesystem;

// Root and file have to be compared in normalized form and by whole components:
// "/home/u/x/../Presets" counts as the root, while PresetsOld shares only its first letters and
// stays outside.
TEST(RecallPaths, RelativeBelowTheRootElseAsGiven) {
    struct Case {
        const char* label;
        fs::path root, file;
        std::string expected;
    };
    const Case cases[] = {
        {"file in a subfolder", "/home/u/Presets", "/home/u/Presets/Rock/Lead.veshpreset", "Rock/Lead.veshpreset"},
        {"root with trailing slash and dots", "/home/u/Presets/./", "/home/u/x/../Presets/a.veshpreset",
         "a.veshpreset"},
        {"outside the root", "/home/u/Presets", "/home/u/Other/a.veshpreset", "/home/u/Other/a.veshpreset"},
        {"sibling with a common prefix", "/home/u/Presets", "/home/u/PresetsOld/a.veshpreset",
         "/home/u/PresetsOld/a.veshpreset"},
        {"relative file kept", "/home/u/Presets", "Rock/a.veshpreset", "Rock/a.veshpreset"},
        {"drive letter is not absolute here", "/home/u/Presets", "C:\\Presets\\a.veshpreset",
         "C:\\Presets\\a.veshpreset"},
        {"no root", "", "/home/u/Presets/a.veshpreset", "/home/u/Presets/a.veshpreset"},
        {"empty file", "/home/u/Presets", "", ""},
        {"backslash is part of a name", "/p", "/p/a\\b.veshpreset", "a\\b.veshpreset"},
        {"name that is not UTF-8", "/p", "/p/\xFF.veshpreset", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(relativeUnder(c.root, c.file), c.expected) << c.label;
}

TEST(RecallPaths, ResolveJoinsRelativeTexts) {
    struct Case {
        const char* label;
        fs::path root;
        std::string text;
        fs::path expected;
    };
    // "\xC3" opens a two-byte UTF-8 sequence that never continues, so it gives an empty path, just
    // as empty text does.
    const Case cases[] = {
        {"relative below the root", "/home/u/Presets", "Rock/Lead.veshpreset", "/home/u/Presets/Rock/Lead.veshpreset"},
        {"absolute as it stands", "/home/u/Presets", "/tmp/a.veshpreset", "/tmp/a.veshpreset"},
        {"no root", "", "Rock/a.veshpreset", "Rock/a.veshpreset"},
        {"empty text", "/home/u/Presets", "", ""},
        {"invalid UTF-8", "/home/u/Presets", "\xC3", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveUnder(c.root, c.text), c.expected) << c.label;
    // Going there and back needs the same root in both calls: "/r/a/b.veshpreset" shrinks to
    // "a/b.veshpreset" and is joined to "/r" again.
    EXPECT_EQ(resolveUnder("/r", relativeUnder("/r", "/r/a/b.veshpreset")), fs::path("/r/a/b.veshpreset"));
}

}  // namespace
