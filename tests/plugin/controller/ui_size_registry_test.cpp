// The process-wide editor size registry, keyed by controller identity.

#include <gtest/gtest.h>

#include "plugin/controller/ui_size_registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace OlvarenVesh::UiSize;

namespace {

// Registry keys only; never dereferenced.
const auto* keyA = reinterpret_cast<const OlvarenVesh::OlvarenVeshController*>(0x1000);
const auto* keyB = reinterpret_cast<const OlvarenVesh::OlvarenVeshController*>(0x2000);

}  // namespace

TEST(UiSizeRegistry, EntriesLiveFromRegisterToUnregister) {
    vesh::test::TempDir dir;
    vesh::test::ScopedEnv file("VESH_SETTINGS_FILE", (dir / "settings.json").string());
    dir.write("settings.json", R"({"ui": {"mode": "fixed", "scale": 1.5, "base": 1340}})");

    // Without an entry: the machine settings, and a restore is dropped.
    restoreSettings(keyA, Settings{kFixedMode, 2.0, 1340});
    EXPECT_FALSE(isRegistered(keyA));
    EXPECT_DOUBLE_EQ(settingsFor(keyA).scale, 1.5);

    registerController(keyA);
    registerController(keyB);
    restoreSettings(keyA, Settings{kFixedMode, 1.7504, 1340});
    EXPECT_EQ(settingsFor(keyA).mode, kFixedMode);
    EXPECT_DOUBLE_EQ(settingsFor(keyA).scale, 1.75);  // stored normalised
    EXPECT_DOUBLE_EQ(settingsFor(keyB).scale, 1.5);

    // A second registration keeps the entry as it is.
    registerController(keyA);
    EXPECT_DOUBLE_EQ(settingsFor(keyA).scale, 1.75);

    // The machine settings change; the entries do not follow.
    dir.write("settings.json", R"({"ui": {"mode": "auto"}})");
    EXPECT_DOUBLE_EQ(settingsFor(keyB).scale, 1.5);

    unregisterController(keyA);
    EXPECT_FALSE(isRegistered(keyA));
    EXPECT_EQ(settingsFor(keyA).mode, kAutoMode);
    EXPECT_TRUE(isRegistered(keyB));
    unregisterController(keyB);
    unregisterController(keyB);
    EXPECT_FALSE(isRegistered(keyB));
}
