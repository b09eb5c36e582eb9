// Placeholder bodies; the apply and capture of presets replace them.
#include "plugin/controller/olvaren_vesh_controller.h"

namespace OlvarenVesh {

AmpSectionContext OlvarenVeshController::ampSectionContext() {
    return AmpSectionContext{ampChannelInfos, catalogueModel(), presetDefaults};
}
PresetState OlvarenVeshController::capturePresetState() { return {}; }
void OlvarenVeshController::capturePresetParams(PresetState&) {}
void OlvarenVeshController::applyPresetState(const PresetLoad&, std::vector<std::string>&) {}
void OlvarenVeshController::applyPresetParams(const PresetLoad&) {}
double OlvarenVeshController::defaultNormalizedValue(ParamID id) {
    const auto found = defaultValues.find(id);
    return found == defaultValues.end() ? 0.0 : found->second;
}
nlohmann::json OlvarenVeshController::knobResetValue(ParamID) { return presetError("not a live parameter"); }
nlohmann::json knobResetResult(double value, const std::string& from) {
    return nlohmann::json{{"from", from}, {"ok", true}, {"value", value}};
}
bool OlvarenVeshController::isPresetModified() { return presetDirtyFlag; }
nlohmann::json OlvarenVeshController::migrateReferenceSections(const nlohmann::json& reference, int) {
    return reference;
}

}  // namespace OlvarenVesh
