// "factory", "list" and "step": the preset lists as the editor shows them,
// and stepping through user and factory presets in one ring.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/controller/controller_presets.h"
#include "plugin/controller/interfaces/preset_host.h"
#include "plugin/core/data_folders.h"
#include "plugin/presets/preset_listing.h"

namespace OlvarenVesh {

nlohmann::json ControllerPresets::presetFactoryList() {
    nlohmann::json presets = nlohmann::json::array();
    for (const PresetEntry& entry : factoryPresets)
        presets.push_back({{"category", entry.category}, {"name", entry.name}, {"path", pathToUtf8(entry.path)}});
    return nlohmann::json{
        {"presets", std::move(presets)}, {"program", programIndex}, {"root", pathToUtf8(host_.factoryPresetsFolder())}};
}

nlohmann::json ControllerPresets::presetList(const std::filesystem::path& root) {
    nlohmann::json categories = nlohmann::json::array();
    for (const std::string& name : listPresetCategories(root))
        categories.push_back({{"factory", false}, {"name", name}, {"presets", nlohmann::json::array()}});
    // A user preset whose folder is no valid category has no object and is
    // not listed; "step" still reaches it.
    for (const PresetEntry& entry : listUserPresets(root))
        for (nlohmann::json& category : categories)
            if (category["name"] == entry.category)
                category["presets"].push_back({{"name", entry.name}, {"path", pathToUtf8(entry.path)}});
    // One factory category per run of equal categories; never merged with a
    // user category of the same name.
    for (const PresetEntry& entry : factoryPresets) {
        const bool continues = !categories.empty() && categories.back()["factory"] == true &&
                               categories.back()["name"] == entry.category;
        if (!continues)
            categories.push_back({{"factory", true}, {"name", entry.category}, {"presets", nlohmann::json::array()}});
        categories.back()["presets"].push_back(
            {{"factory", true}, {"name", entry.name}, {"path", pathToUtf8(entry.path)}});
    }
    return nlohmann::json{
        {"categories", std::move(categories)}, {"current", presetPath}, {"root", pathToUtf8(root)}};
}

nlohmann::json ControllerPresets::presetStep(const std::filesystem::path& root, const nlohmann::json& args) {
    const bool back = args.is_array() && !args.empty() && args[0].is_number() && args[0].get<double>() < 0;
    const int d = back ? -1 : 1;

    std::vector<PresetEntry> ring = listUserPresets(root);
    ring.insert(ring.end(), factoryPresets.begin(), factoryPresets.end());
    if (ring.empty()) return presetError("no presets yet");

    const int n = static_cast<int>(ring.size());
    int p = -1;
    if (!presetPath.empty()) {
        const std::filesystem::path current = pathFromUtf8(presetPath);
        for (int i = 0; i < n; ++i)
            if (sameFile(ring[static_cast<std::size_t>(i)].path, current)) p = i;
    }
    const int next = p < 0 ? (d > 0 ? 0 : n - 1) : (n + (p + d) % n) % n;
    return host_.loadPresetFile(ring[static_cast<std::size_t>(next)].path);
}

}  // namespace OlvarenVesh
