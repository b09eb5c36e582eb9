/*
 * Connects the page's function names to native code. Bind registers the whole set in a fixed
 * order, partly with lambdas written here and partly through the row helpers of other files; the
 * lambdas pass the call on to a function that answers in JSON. bindHostKeyForwarding registers the
 * key function alone and shares forwardKey with Bind.
 */
#include "plugin/editor/vesh_bindings.h"

#include "plugin/bindings/binding_args.h"
#include "plugin/controller/interfaces/editor_services.h"
#include "plugin/editor/amp_bindings.h"
#include "plugin/editor/fx_cab_bindings.h"
#include "plugin/editor/key_forwarding.h"
#include "plugin/editor/library_bindings.h"
#include "plugin/editor/tuner_capture_functions.h"
#include "plugin/editor/ui_size_functions.h"
#include "plugin/tone3000/tone3000_browser.h"
#include "plugin/tone3000/tone3000_functions.h"
#include "plugin/update/update_functions.h"

namespace OlvarenVesh {

using nlohmann::json;

namespace {

void bind(vstwebview::Webview* webview, const char* name, JsFunction function) {
    webview->Bind(name, std::move(function));
}

const json forwardKey(vstwebview::Webview* webview, const json& args) {
    if (!webview) return false;
    // A script-bridge host takes the message itself; a native one gets it
    // through the window the host placed the editor in.
    if (const auto& poster = webview->keyPoster()) {
        KeyMessage message;
        // The checks run left to right, so the message is turned into JSON and posted only after
        // keyMessageFromArgs has accepted the arguments.
        return webview->nativeWindow() && keyMessageFromArgs(args, message) && poster(keyMessageJson(message));
    }
    return postKeyToHost(webview->nativeWindow(), args);
}

}  // namespace

// The plug-in factory's class records carry the same text in a constant of their own, so a version
// change has to touch both places.
json getPluginVersion() {
    return "1.0.0.0";
}

void bindHostKeyForwarding(vstwebview::Webview* webview) {
    if (!webview) return;
    // The view arrives with the call itself, so the lambda needs no capture.
    bind(webview, "forwardKeyToHost",
         [](vstwebview::Webview* view, int, const std::string&, const json& args) { return forwardKey(view, args); });
}

void VeshBindings::Bind(vstwebview::Webview* webview) {
    if (!webview) return;
    // The local copy lets the lambdas capture the services pointer instead of this. They do not
    // depend on this object's lifetime, but the services must be non-null and alive whenever a row
    // that dereferences them is called.
    EditorServices* controller = controller_;

    // Rows 1 to 30: the single functions. Their bodies join at their place
    // as they are built: rows 2 to 16 after row 1, rows 19 to 30 after 18.
    bind(webview, "getPluginVersion", [](vstwebview::Webview*, int, const std::string&, const json&) {
        return getPluginVersion();
    });

    // Rows 2 to 7.
    bindAmpRows(webview, controller);

    // Rows 8 to 11.
    bindFxAndCabRows(webview);

    // Rows 12 to 16.
    bindUserIrAndChainRows(webview, controller);

    // Rows 17 and 18: the capture levels.
    bind(webview, "getCaptureSettings", [controller](vstwebview::Webview*, int, const std::string&, const json&) {
        return controller->captureSettingsJson();
    });
    bind(webview, "setCaptureSettings",
         [controller](vstwebview::Webview*, int, const std::string&, const json& args) {
             // The one services object is passed as the CaptureLevels here, and as the
             // TunerControl and PageCommands in the rows below.
             return uiSetCaptureSettings(*controller, args);
         });

    // Rows 19 to 30.
    bindLibraryRows(webview, controller);

    // Rows 31 to 34: the tuner.
    bind(webview, "tunerOpen", [controller](vstwebview::Webview*, int, const std::string&, const json& args) {
        return uiTunerOpen(*controller, args);
    });
    bind(webview, "getTuner", [controller](vstwebview::Webview*, int, const std::string&, const json&) {
        return uiGetTuner(*controller);
    });
    bind(webview, "getTunerSettings", [controller](vstwebview::Webview*, int, const std::string&, const json&) {
        return uiGetTunerSettings(*controller);
    });
    bind(webview, "setTunerSettings",
         [controller](vstwebview::Webview*, int, const std::string&, const json& args) {
             return uiSetTunerSettings(*controller, args);
         });

    // Rows 35 to 43: the preset functions.
    for (const PresetBinding& row : kPresetBindings) {
        // A string of its own for each row, captured by copy, because the lambda runs long after
        // the loop has ended. The page's savePresetAs, for example, arrives at presetCall as the
        // operation saveAs.
        const std::string operation = row.presetName;
        bind(webview, row.pageName,
             [controller, operation](vstwebview::Webview*, int, const std::string&, const json& args) {
                 return uiPresetCall(*controller, operation, args);
             });
    }

    // Row 44.
    bind(webview, "veshMidi", [controller](vstwebview::Webview*, int, const std::string&, const json& args) {
        return uiVeshMidi(*controller, args);
    });

    // Rows 45 and 46.
    veshBindUiSizeFunctions(webview, controller);

    // Row 47.
    bind(webview, "forwardKeyToHost",
         [](vstwebview::Webview* view, int, const std::string&, const json& args) { return forwardKey(view, args); });

    // Rows 48 to 50.
    veshBindUpdateFunctions(webview);

    // Rows 51 to 60.
    veshBindTone3000Functions(webview, tone3000::ownerKey(controller ? controller->windowOwner() : nullptr));
}

}  // namespace OlvarenVesh
