#pragma once

#include <array>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/bindings/kit/bindings.h"
#include "plugin/bindings/kit/webview.h"

namespace OlvarenVesh {

class EditorServices;

// Every native function of the page: the web view that received the call
// (dialog parent, key forwarding), the call's id and the bound name (no body
// uses them) and the page's arguments as one array in; one JSON value out.
using JsFunction =
    std::function<const nlohmann::json(vstwebview::Webview* webview, int id, const std::string& name,
                                       const nlohmann::json& args)>;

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

// The plug-in's page functions over one controller, which owns this object.
class VeshBindings : public vstwebview::Bindings {
public:
    explicit VeshBindings(EditorServices* controller) : controller_(controller) {}

    // Registers every page function, in the order the page protocol fixes.
    void Bind(vstwebview::Webview* webview) override;

    EditorServices* controller() const { return controller_; }

private:
    EditorServices* controller_;
};

// Registers forwardKeyToHost alone.
void bindHostKeyForwarding(vstwebview::Webview* webview);

// The answer of getPluginVersion.
nlohmann::json getPluginVersion();

}  // namespace OlvarenVesh
