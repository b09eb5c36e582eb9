/*
 * Lets the page read and change the editor's zoom. Both functions go from the services to the
 * controller that owns the window and look up its live view in the registry. Reading falls back to
 * the stored settings when there is no view, while setting needs a view and answers false without
 * one.
 */
#include "plugin/editor/ui_size_functions.h"

#include "plugin/controller/interfaces/editor_services.h"
#include "plugin/controller/ui_size_registry.h"
#include "plugin/editor/editor_view.h"

namespace OlvarenVesh {

using nlohmann::json;

namespace {

json sizeObject(const UiSize::Settings& settings, double scale, double autoScale, double fitScale, bool resizable) {
    // fixedScale carries a number only in fixed mode: a fixed 1.25 gives 1.25 with mode "fixed",
    // auto gives null.
    const bool fixed = settings.mode == UiSize::kFixedMode;
    return {
        {"autoScale", autoScale},
        {"baseHeight", UiSize::kBaseHeight},
        {"baseWidth", UiSize::kBaseWidth},
        {"fitScale", fitScale},
        {"fixedScale", fixed ? json(settings.scale) : json(nullptr)},
        {"kind", "zoom"},
        {"maxScale", 2.0},
        {"minScale", UiSize::kMinScale},
        {"mode", fixed ? "fixed" : "auto"},
        {"presets", json::array({0.75, 1.0, 1.25, 1.5, 1.75, 2.0})},
        {"resizable", resizable},
        {"scale", scale},
    };
}

const OlvarenVeshController* ownerOf(const EditorServices* services) {
    return services ? services->windowOwner() : nullptr;
}

}  // namespace

json uiGetUiSize(EditorServices* services) {
    const OlvarenVeshController* controller = ownerOf(services);
    if (VeshEditorView* view = UiSize::registry().findView(controller)) {
        // This must precede viewState, or the answer would describe the view before the refresh.
        view->refreshWorkArea();
        const UiSize::ViewState state = view->viewState();
        return sizeObject(state.settings, state.currentScale, state.autoScale, state.fitScale, true);
    }
    const UiSize::Settings settings = UiSize::settingsFor(controller);
    // With no view to ask, the stored scale stands for both the current and the auto scale.
    return sizeObject(settings, settings.scale, settings.scale, 2.0, false);
}

json uiSetUiScale(EditorServices* services, const json& args) {
    if (!args.is_array() || args.empty()) return false;
    VeshEditorView* view = UiSize::registry().findView(ownerOf(services));
    if (!view) return false;
    const json& arg = args[0];
    // The match is exact: "Auto" gives false, and so does a number sent as text, such as "1.5".
    if (arg.is_string()) return arg.get_ref<const std::string&>() == "auto" && view->useAutoScale();
    if (arg.is_number()) return view->useFixedScale(arg.get<double>());
    return false;
}

void veshBindUiSizeFunctions(vstwebview::Webview* webview, EditorServices* services) {
    if (!webview) return;
    // Both lambdas hold the raw services pointer, so the services must outlive the bound
    // functions.
    webview->Bind("getUiSize", [services](vstwebview::Webview*, int, const std::string&, const json&) {
        return uiGetUiSize(services);
    });
    webview->Bind("setUiScale", [services](vstwebview::Webview*, int, const std::string&, const json& args) {
        return uiSetUiScale(services, args);
    });
}

}  // namespace OlvarenVesh
