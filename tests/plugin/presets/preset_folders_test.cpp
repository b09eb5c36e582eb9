/*
 * Checks where the preset folders are looked for, with and without the environment variables that
 * override them. One table of variable values drives both override tests, and ScopedEnv limits
 * each value to its own loop pass. The remaining tests cover an empty resources path and the
 * folder derived from the running executable.
 */
#include "plugin/presets/preset_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

struct EnvCase {
    const char* label;
    std::optional<std::string> value;
    bool used;
};

// A value is usable from 1 to 4095 characters. The slash counts too, so 4094 letters make the
// longest accepted path. No such folder can exist, as a single name that long exceeds the file
// system's limit, so the value must be taken without looking for it.
const EnvCase kEnvCases[] = {
    {"unset", std::nullopt, false},
    {"empty", std::string(), false},
    {"4095 characters", "/" + std::string(4094, 'p'), true},
    {"4096 characters", "/" + std::string(4095, 'p'), false},
};

TEST(PresetFolders, UserRootFollowsTheVariableOnlyWhenUsable) {
    TempDir home;
    ScopedEnv homeEnv("HOME", home.path().string());
    // Unset so that the configuration of the machine running the test cannot influence the result.
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    for (const auto& c : kEnvCases) {
        ScopedEnv env("VESH_PRESETS_DIR", c.value);
        const fs::path expected = c.used ? fs::path(*c.value) : home / "Documents" / "OlvarenVesh" / "Presets";
        EXPECT_EQ(userPresetsRoot(), expected) << c.label;
    }
}

TEST(PresetFolders, ResourcesRootFollowsTheVariableOnlyWhenUsable) {
    const fs::path resources = "/bundle/Contents/Resources";
    for (const auto& c : kEnvCases) {
        ScopedEnv env("VESH_FACTORY_PRESETS_DIR", c.value);
        const fs::path root = c.used ? fs::path(*c.value) : resources / "presets";
        EXPECT_EQ(presetResourcesRoot(resources), root) << c.label;
        EXPECT_EQ(factoryPresetsRoot(presetResourcesRoot(resources)), root / "factory") << c.label;
        EXPECT_EQ(starterRigsSource(presetResourcesRoot(resources)), root / "starter") << c.label;
    }
}

TEST(PresetFolders, UnknownResourcesGiveEmptyPaths) {
    ScopedEnv env("VESH_FACTORY_PRESETS_DIR", std::nullopt);
    // An empty path must stay empty. Appending to it would give a relative path such as factory,
    // which depends on the working directory.
    EXPECT_TRUE(presetResourcesRoot(fs::path()).empty());
    EXPECT_TRUE(factoryPresetsRoot(fs::path()).empty());
    EXPECT_TRUE(starterRigsSource(fs::path()).empty());
}

TEST(PresetFolders, DefaultsLieInThePluginResources) {
    ScopedEnv env("VESH_FACTORY_PRESETS_DIR", std::nullopt);
    // Two steps up from the executable and into Resources: /a/b/test leads to /a/Resources.
    const fs::path resources = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "Resources";
    EXPECT_EQ(factoryPresetsRoot(), resources / "presets" / "factory");
    EXPECT_EQ(starterRigsSource(), resources / "presets" / "starter");
}

}  // namespace
