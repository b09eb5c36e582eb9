#include "plugin/editor/vesh_bindings.h"

#include "plugin/controller/olvaren_vesh_controller.h"

namespace OlvarenVesh {

VeshBindings::VeshBindings(OlvarenVeshController* controller) : controller_(controller) {
    for (const PresetBinding& binding : kPresetBindings) {
        const std::string presetName = binding.presetName;
        functions_.push_back({binding.pageName, [controller, presetName](const nlohmann::json& args) {
                                  return controller->presetCall(
                                      presetName, args.is_array() ? args : nlohmann::json::array());
                              }});
    }
    functions_.push_back({"veshMidi", [controller](const nlohmann::json& args) {
                              std::string fn;
                              nlohmann::json rest = nlohmann::json::array();
                              if (args.is_array() && !args.empty()) {
                                  if (args[0].is_string()) fn = args[0].get<std::string>();
                                  for (std::size_t i = 1; i < args.size(); ++i) rest.push_back(args[i]);
                              }
                              return controller->midiCall(fn, rest);
                          }});
}

const PageFunction* VeshBindings::find(std::string_view name) const {
    for (const PageFunction& function : functions_)
        if (function.name == name) return &function;
    return nullptr;
}

}  // namespace OlvarenVesh
