// Placeholder bodies; the preset commands replace them.
#include "plugin/controller/olvaren_vesh_controller.h"

namespace OlvarenVesh {

nlohmann::json presetError(const std::string& message) {
    return nlohmann::json{{"error", message}, {"ok", false}};
}
std::string argString(const nlohmann::json&, std::size_t) { return {}; }
std::string todayDate() { return {}; }

nlohmann::json OlvarenVeshController::presetCall(const std::string& fn, const nlohmann::json&) {
    return presetError("unknown preset function '" + fn + "'");
}
nlohmann::json OlvarenVeshController::loadPresetFile(const std::filesystem::path&) {
    return presetError("presets cannot be loaded");
}
nlohmann::json OlvarenVeshController::savePresetFile(const std::filesystem::path&, const std::string&) {
    return presetError("presets cannot be saved");
}
nlohmann::json OlvarenVeshController::presetStateJson() { return nlohmann::json::object(); }
bool OlvarenVeshController::isFactoryPreset(const std::string&) { return false; }
void OlvarenVeshController::seedStarterRigsOnce() { starterRigsSeeded = true; }

}  // namespace OlvarenVesh
