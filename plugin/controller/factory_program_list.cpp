// Placeholder bodies; the factory program list replaces them.
#include "plugin/controller/olvaren_vesh_controller.h"

namespace OlvarenVesh {

void OlvarenVeshController::buildFactoryProgramList() {}
void OlvarenVeshController::selectFactoryProgram(ParamValue) {}
void OlvarenVeshController::syncProgramParameter(const std::filesystem::path&) {}
int OlvarenVeshController::factoryProgramCount() { return static_cast<int>(factoryPresets.size()); }
std::filesystem::path OlvarenVeshController::factoryPresetsFolder() { return {}; }

}  // namespace OlvarenVesh
