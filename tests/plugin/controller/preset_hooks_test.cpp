// The preset steps a controller replaces are the ones its commands, the
// host's program change and its saved state reach.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/vst3/host/memory_stream.h"
#include "tests/plugin/controller/preset_command_support.h"

namespace vesh::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Replaces the loader, the modified check and the factory folder with versions that a test can set
// and watch. A command that bypassed one of them would give a different answer or leave no entry
// in loaded.
class HookedController : public CatalogueController {
public:
    std::vector<std::string> loaded;
    fs::path folder;
    bool modified = false;

    // Notes the file name and reports success without calling the base loader, so no sound or
    // preset state is changed here.
    json loadPresetFile(const fs::path& file) override {
        loaded.push_back(file.filename().string());
        return json{{"ok", true}};
    }
    bool isPresetModified() override { return modified; }
    fs::path factoryPresetsFolder() override { return folder; }
};

class PresetHooks : public PresetCommandTest {
protected:
    void SetUp() override {
        PresetCommandTest::SetUp();
        // Factory presets only in the replaced folder: the default one is empty.
        hooked->folder = dir / "own factory";
        writePreset(hooked->folder / "Clean" / "Glass.veshpreset", presetDocument("Glass", 0.0, {{"order", 1}}));
        writePreset(hooked->folder / "Drive" / "Lead.veshpreset", presetDocument("Lead", 0.0, {{"order", 1}}));
        // The hooked controller takes the place of the default one before begin(), with its folder
        // already filled, so everything from the start onwards runs through the overrides.
        controller = hooked.get();
        begin();
    }
    // The JSON document of the controller's saved state.
    json savedState() {
        Steinberg::IPtr<Steinberg::Vst::Host::MemoryStream> out =
            Steinberg::owned(new Steinberg::Vst::Host::MemoryStream());
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(controller->getState(out.get()), Steinberg::kResultOk);
        const std::vector<char>& bytes = out->bytes();
        // The JSON begins after 12 bytes. A shorter stream returns null here, since begin() + 12
        // would otherwise point past its end. Text that does not parse gives a discarded value
        // instead of an exception.
        if (bytes.size() < 12) return nullptr;
        return json::parse(bytes.begin() + 12, bytes.end(), nullptr, false);
    }
    Steinberg::IPtr<HookedController> hooked = Steinberg::owned(new HookedController());
};

TEST_F(PresetHooks, EveryLoadGoesThroughTheReplacedLoader) {
    const fs::path alpha = userPreset("User", "Alpha");
    struct Case {
        const char* label;
        std::function<void()> act;
        const char* file;
    };
    // There are two factory presets, so the normalized value 1.0 selects the last program, Lead.
    // The step of 1 is expected to reach the user preset, Alpha.
    const Case cases[] = {
        {"load command", [&] { call("load", {text(alpha)}); }, "Alpha.veshpreset"},
        {"step", [&] { call("step", {1}); }, "Alpha.veshpreset"},
        {"host program change", [&] { controller->setParamNormalized(102, 1.0); }, "Lead.veshpreset"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison below demands exactly one load: a second call
        // for the same file would fail too.
        hooked->loaded.clear();
        c.act();
        EXPECT_EQ(hooked->loaded, std::vector<std::string>{c.file}) << c.label;
    }
}

TEST_F(PresetHooks, AnswersAndTheSavedStateReadTheReplacedFolderAndCheck) {
    EXPECT_EQ(call("factory")["root"], text(hooked->folder));
    EXPECT_EQ(call("factory")["presets"].size(), 2u);
    // Both values are tried because a fixed answer, or one worked out from the real sections,
    // would match only one of them.
    for (bool modified : {true, false}) {
        hooked->modified = modified;
        EXPECT_EQ(call("state")["dirty"], modified);
        EXPECT_EQ(savedState()["dirty"], modified);
    }
}

}  // namespace
}  // namespace vesh::test
