// MIDI preset recall and the next/previous triggers over the real preset
// loader and "step".

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "plugin/midi/midi_map.h"
#include "tests/plugin/controller/preset_command_support.h"

namespace vesh::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class PresetMidiTriggers : public PresetCommandTest {};

TEST_F(PresetMidiTriggers, RecallAndStepLoadPresets) {
    factoryPreset("Clean", "Glass", 1);
    factoryPreset("Drive", "Crunch", 1);
    begin();
    std::string error;
    // A factory recall is stored as "factory:" plus the path below the factory folder, whereas a
    // user preset's entry is the bare relative path.
    ASSERT_TRUE(controller->midi().commitMidiEdit(
        [](OlvarenVesh::midi::Map& map, std::string*) {
            map.recall[0] = "factory:Clean/Glass.veshpreset";
            return true;
        },
        &error))
        << error;

    struct Case {
        const char* what;
        int trigger;
        std::string preset;
        int program;
    };
    // The order matters, as each case starts from the preset the one before it left. Recall loads
    // Glass (program 0), next moves on to Crunch (program 1), and previous returns to Glass.
    const Case cases[] = {
        {"recall slot 1", 0, "Glass", 0},
        {"next preset", 16, "Crunch", 1},
        {"previous preset", 17, "Glass", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->midi().fireMidiAction(c.trigger);
        // The outcome is read from the midiLastFired record. Its preset name must agree with the
        // preset state checked below, so a record written without a real load would fail.
        EXPECT_EQ(controller->midi().midiLastFired["ok"], true) << controller->midi().midiLastFired.dump();
        EXPECT_EQ(controller->midi().midiLastFired["preset"], c.preset);
        EXPECT_EQ(controller->presets().presetName, c.preset);
        EXPECT_EQ(controller->presets().programIndex, c.program);
        EXPECT_TRUE(controller->presets().isFactoryPreset(controller->presets().presetPath));
    }
    // After the step back, the path is the very file the recall entry named.
    EXPECT_EQ(controller->presets().presetPath, text(factoryRoot() / "Clean" / "Glass.veshpreset"));
}

}  // namespace
}  // namespace vesh::test
