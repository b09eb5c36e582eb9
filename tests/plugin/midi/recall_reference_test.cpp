// Recall references: how a recall slot names a preset, and back.

#include <gtest/gtest.h>

#include <fstream>

#include "plugin/midi/recall_reference.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using OlvarenVesh::recallPresetReference;
using OlvarenVesh::resolveRecallPreset;

namespace {

// A preset exactly one category deep in the factory tree gets the "factory:" prefix, one below the
// user root becomes a plain relative path, and anything else keeps its full path. The user folder
// is not created here, so naming a user preset must not depend on it existing.
TEST(RecallReference, NamesPresetsByTheirStore) {
    vesh::test::TempDir dir;
    const fs::path user = dir / "user";
    const fs::path factory = dir / "res" / "factory";
    fs::create_directories(factory / "Clean");
    std::ofstream(factory / "Clean" / "Glass.veshpreset") << "{}";
    struct Case {
        fs::path preset;
        std::string reference;
    };
    // The second row reaches the same file through "Clean/..", so the path has to be normalized
    // before its depth is judged.
    const Case cases[] = {
        {factory / "Clean" / "Glass.veshpreset", "factory:Clean/Glass.veshpreset"},
        {factory / "Clean" / ".." / "Clean" / "Glass.veshpreset", "factory:Clean/Glass.veshpreset"},
        // Not exactly category/file below the factory root.
        {factory / "Loose.veshpreset", (factory / "Loose.veshpreset").string()},
        {factory / "Clean" / "Glass.txt", (factory / "Clean" / "Glass.txt").string()},
        {user / "Mine" / "Lead.veshpreset", "Mine/Lead.veshpreset"},
        {user / "a.veshpreset", "a.veshpreset"},
        {dir / "elsewhere.veshpreset", (dir / "elsewhere.veshpreset").string()},
        {fs::path{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recallPresetReference(c.preset, user, factory), c.reference) << c.preset;
}

// After the prefix the text must be category/file inside the factory root; climbing out with "..",
// a missing category or an absolute path gives an empty path. Glass.veshpreset is not created in
// this test, so resolving must not require the file. "factory" without the colon is an ordinary
// name below the user root.
TEST(RecallReference, ResolvesOnlyInsideTheFactoryRoot) {
    vesh::test::TempDir dir;
    const fs::path user = dir / "user";
    const fs::path factory = dir / "res" / "factory";
    fs::create_directories(factory / "Clean");
    struct Case {
        std::string reference;
        fs::path path;
    };
    const Case cases[] = {
        {"factory:Clean/Glass.veshpreset", factory / "Clean" / "Glass.veshpreset"},
        {"factory:../../x.veshpreset", {}},
        {"factory:Clean/../../x.veshpreset", {}},
        {"factory:Glass.veshpreset", {}},
        {"factory:/etc/x.veshpreset", {}},
        {"factory:", {}},
        {"factory", user / "factory"},
        {"Mine/Lead.veshpreset", user / "Mine" / "Lead.veshpreset"},
        {"/abs/Lead.veshpreset", "/abs/Lead.veshpreset"},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveRecallPreset(c.reference, user, factory), c.path) << c.reference;
    // With no factory root a prefixed reference resolves to nothing and does not fall back to the
    // user folder.
    EXPECT_EQ(resolveRecallPreset("factory:Clean/Glass.veshpreset", user, fs::path{}), fs::path{});
}

}  // namespace
