#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/editor/kit/bindings.h"

namespace OlvarenVesh {

class OlvarenVeshController;

// A native function of the page: the page's argument array in, one JSON
// value out.
struct PageFunction {
    std::string name;
    std::function<nlohmann::json(const nlohmann::json& args)> body;
};

// The preset page functions and the preset commands they call.
struct PresetBinding {
    const char* pageName;
    const char* presetName;
};
inline constexpr std::array<PresetBinding, 9> kPresetBindings{{
    {"getPresetState", "state"},
    {"listPresets", "list"},
    {"loadPreset", "load"},
    {"stepPreset", "step"},
    {"savePreset", "save"},
    {"savePresetAs", "saveAs"},
    {"renamePreset", "rename"},
    {"deletePreset", "delete"},
    {"getKnobReset", "knobReset"},
}};

// The plug-in's own page functions over one controller, which owns this
// object.
class VeshBindings : public vstwebview::Bindings {
public:
    explicit VeshBindings(OlvarenVeshController* controller);

    OlvarenVeshController* controller() const { return controller_; }
    const std::vector<PageFunction>& functions() const { return functions_; }
    // Null for a name that is not bound.
    const PageFunction* find(std::string_view name) const;

private:
    OlvarenVeshController* controller_;
    std::vector<PageFunction> functions_;
};

}  // namespace OlvarenVesh
