// The presets the build writes into resources/presets load cleanly over the
// demo amp and the IR folder the build writes beside them.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/amp/catalogue/catalogue_scan.h"
#include "plugin/cab/packs/cab_catalogue.h"
#include "tests/plugin/controller/preset_command_support.h"

namespace vesh::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// VESH_BINARY_DIR is set by the build, so the tests read what the build produced and not the
// source tree.
const fs::path kBuiltPresets = fs::path(VESH_BINARY_DIR) / "resources/presets";
const fs::path kBuiltModels = fs::path(VESH_BINARY_DIR) / "resources/models";

// Runs the preset commands on real build results: it points the preset and IR folders at the build
// tree and fills the controller from the built demo models. If a resource folder is absent the
// tests are skipped, not failed.
class BundledPresets : public PresetCommandTest {
protected:
    void SetUp() override {
        if (!fs::exists(kBuiltPresets / "factory") || !fs::exists(kBuiltModels) ||
            !fs::exists(fs::path(VESH_BINARY_DIR) / "resources/ir"))
            GTEST_SKIP() << "no presets in " << kBuiltPresets << " (the build's preset step did not run)";
        // The base set-up has to come before the controller is used below, and the channels and
        // model must be in place before start. Both are taken from the same catalogue so that they
        // agree.
        PresetCommandTest::SetUp();
        OlvarenVesh::AmpCatalogue catalogue;
        OlvarenVesh::scanAmpSources(catalogue, {}, kBuiltModels);
        controller->channels = catalogue.channels;
        controller->model = OlvarenVesh::buildAmpParamModel(catalogue);
        start(false);
    }
    // Members are constructed before SetUp runs, so both folders are already in force when the
    // controller starts.
    ScopedEnv builtPresets{"VESH_FACTORY_PRESETS_DIR", kBuiltPresets.string()};
    ScopedEnv builtIrs{"VESH_IR_DIR", (fs::path(VESH_BINARY_DIR) / "resources/ir").string()};
};

TEST_F(BundledPresets, FactoryPresetsAreListedInCategoryAndOrder) {
    std::vector<std::string> names;
    for (const auto& entry : controller->presets().factoryPresets) names.push_back(entry.category + "/" + entry.name);
    // The order within a category is not alphabetical: Edge comes after Warm Jazz.
    EXPECT_EQ(names, (std::vector<std::string>{"Clean/Glass", "Clean/Warm Jazz", "Clean/Edge", "Drive/Crunch", "Drive/Lead"}));
}

TEST_F(BundledPresets, EveryOneLoadsWithoutAWarning) {
    std::vector<fs::path> files;
    for (const auto& entry : controller->presets().factoryPresets) files.push_back(entry.path);
    // Starter presets are not in the factory list, so they are added from their folder: five
    // listed and three here make eight.
    for (const auto& item : fs::directory_iterator(kBuiltPresets / "starter")) files.push_back(item.path());
    // The exact count also keeps the loop from passing with no file to check.
    ASSERT_EQ(files.size(), 8u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const json answer = call("load", {file.string()});
        ASSERT_EQ(answer["ok"], true) << answer.dump();
        // A load can succeed and still leave notes, a missing item or unsaved changes, so each is
        // checked on its own.
        EXPECT_EQ(answer["state"]["notes"], json::array());
        EXPECT_EQ(answer["state"]["missing"], "");
        EXPECT_EQ(answer["state"]["dirty"], false);
    }
}

TEST_F(BundledPresets, EveryOneNamesAPackAndAnAmpTheBundleHas) {
    const auto& cabs = vesh::dsp::cabCatalogue(fs::path(VESH_BINARY_DIR) / "resources/ir");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kBuiltPresets))
        if (entry.path().extension() == ".veshpreset") files.push_back(entry.path());
    ASSERT_EQ(files.size(), 8u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file);
        // With exceptions off, broken JSON gives a discarded value, which the object check then
        // rejects with the file name in the trace.
        const json doc = json::parse(in, nullptr, false);
        ASSERT_TRUE(doc.is_object());
        // The document is const, so the bracket lookups add nothing and need their keys to be
        // present.
        const json& cab = doc["sections"]["cab"];
        EXPECT_EQ(cab["on"], true);
        const std::string pack = cab["mic1"]["pack"].get<std::string>();
        bool bundled = false;
        // The name alone is not enough: the pack must also be of the file kind.
        for (const auto& entry : cabs.packs) bundled |= entry.kind == vesh::dsp::kCabFilePack && entry.name == pack;
        EXPECT_TRUE(bundled) << "\"" << pack << "\" is no pack of the bundle";
        EXPECT_EQ(doc["sections"]["amp"]["channel"], "demo_crunch");
    }
}

TEST_F(BundledPresets, APresetSetsTheDemoAmpsKnobs) {
    ASSERT_EQ(call("load", {(kBuiltPresets / "factory/Drive/Lead.veshpreset").string()})["ok"], true);
    // The tolerance leaves room for a value that passed through single precision.
    EXPECT_NEAR(controller->getParamNormalized(302), 0.92, 1e-6);  // gain
}

}  // namespace
}  // namespace vesh::test
