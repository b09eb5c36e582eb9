#include "plugin/editor/vesh_bindings.h"

#include <vector>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/binding_args.h"
#include "plugin/editor/amp_bindings.h"
#include "plugin/editor/fx_cab_bindings.h"
#include "plugin/editor/key_forwarding.h"
#include "plugin/editor/library_bindings.h"
#include "plugin/editor/ui_size_functions.h"

namespace OlvarenVesh {

using nlohmann::json;

namespace {

void bind(vstwebview::Webview* webview, const char* name, JsFunction function) {
    webview->Bind(name, std::move(function));
}

// The dispatcher's function name from the first element, the rest as a new
// array.
void splitCommand(const json& args, std::string& fn, json& rest) {
    fn = bindingArgString(args, 0);
    rest = json::array();
    if (args.is_array())
        for (std::size_t i = 1; i < args.size(); ++i) rest.push_back(args[i]);
}

const json forwardKey(vstwebview::Webview* webview, const json& args) {
    if (!webview) return false;
    return postKeyToHost(webview->nativeWindow(), args);
}

}  // namespace

json getPluginVersion() {
    return "1.0.0.0";
}

void bindHostKeyForwarding(vstwebview::Webview* webview) {
    if (!webview) return;
    bind(webview, "forwardKeyToHost",
         [](vstwebview::Webview* view, int, const std::string&, const json& args) { return forwardKey(view, args); });
}

void VeshBindings::Bind(vstwebview::Webview* webview) {
    if (!webview) return;
    OlvarenVeshController* controller = controller_;

    // Rows 1 to 34: the single functions. Their bodies join here, at their
    // place, as they are built.
    bind(webview, "getPluginVersion", [](vstwebview::Webview*, int, const std::string&, const json&) {
        return getPluginVersion();
    });

    // Rows 2 to 7.
    bindAmpRows(webview, controller);

    // Rows 8 to 11.
    bindFxAndCabRows(webview);

    // Rows 12 to 16.
    bindUserIrAndChainRows(webview, controller);

    // Rows 17 and 18 (capture settings) join here.

    // Rows 19 to 30.
    bindLibraryRows(webview, controller);

    // Rows 31 to 34 (tuner functions) join here.

    // Rows 35 to 43: the preset functions.
    for (const PresetBinding& row : kPresetBindings) {
        const std::string presetName = row.presetName;
        bind(webview, row.pageName,
             [controller, presetName](vstwebview::Webview*, int, const std::string&, const json& args) {
                 return controller->presetCall(presetName, args.is_array() ? args : json::array());
             });
    }

    // Row 44.
    bind(webview, "veshMidi", [controller](vstwebview::Webview*, int, const std::string&, const json& args) {
        std::string fn;
        json rest;
        splitCommand(args, fn, rest);
        return controller->midiCall(fn, rest);
    });

    // Rows 45 and 46.
    veshBindUiSizeFunctions(webview, controller);

    // Row 47.
    bind(webview, "forwardKeyToHost",
         [](vstwebview::Webview* view, int, const std::string&, const json& args) { return forwardKey(view, args); });

    // Rows 48 to 60 (update and TONE3000 functions) join here.
}

}  // namespace OlvarenVesh
