// What the editor is told about the current preset, and the one-time
// seeding of the starter rigs.

#include <filesystem>
#include <string>

#include "plugin/controller/controller_presets.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/core/data_folders.h"
#include "plugin/presets/preset_folders.h"
#include "plugin/presets/preset_paths.h"
#include "plugin/presets/starter_rigs.h"

namespace OlvarenVesh {

namespace {

// A folder name that is not UTF-8 cannot be shown; it counts as unknown.
std::string utf8OrEmpty(const std::filesystem::path& path) {
    try {
        return pathToUtf8(path);
    } catch (...) {
        return {};
    }
}

}  // namespace

nlohmann::json ControllerPresets::presetStateJson() {
    return nlohmann::json{{"category", presetCategory},
                          {"dirty", host_.isPresetModified()},
                          {"factory", isFactoryPreset(presetPath)},
                          {"missing", missingAmp},
                          {"name", presetName},
                          {"notes", presetNotes},
                          {"path", presetPath},
                          {"program", programIndex},
                          {"root", utf8OrEmpty(userPresetsRoot())}};
}

bool ControllerPresets::isFactoryPreset(const std::string& utf8Path) {
    if (utf8Path.empty()) return false;
    try {
        PresetEntry entry;
        return resolveFactoryPreset(host_.factoryPresetsFolder(), pathFromUtf8(utf8Path), entry);
    } catch (...) {
        return false;
    }
}

void ControllerPresets::seedStarterRigsOnce() {
    if (starterRigsSeeded) return;
    starterRigsSeeded = true;
    try {
        seedStarterRigs(userPresetsRoot(), starterRigsSource());
    } catch (...) {
        // A seeding that fails is not the command's failure.
    }
}

}  // namespace OlvarenVesh
