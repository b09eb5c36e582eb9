#include "plugin/editor/library_bindings.h"

#include <string>

#include "plugin/bindings/binding_args.h"
#include "plugin/bindings/guarded_binding.h"
#include "plugin/bindings/kit/webview.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/library_functions.h"
#include "plugin/library/library_listing.h"
#include "plugin/library/library_meta.h"

namespace OlvarenVesh {

using nlohmann::json;
using vstwebview::Webview;

void bindUserIrAndChainRows(Webview* webview, OlvarenVeshController* controller) {
    if (!webview || !controller) return;
    bindGuarded(webview, "getUserIr", [controller](Webview*, const json& a) { return uiGetUserIr(*controller, a); });
    bindGuarded(webview, "chooseUserIr",
            [controller](Webview* view, const json& a) { return uiChooseUserIr(*controller, view, a); });
    bindGuarded(webview, "clearUserIr",
                [controller](Webview*, const json& a) { return uiClearUserIr(*controller, a); });
    bindGuarded(webview, "veshChain", [controller](Webview*, const json& a) { return uiVeshChain(*controller, a); });
    bindGuarded(webview, "veshChainChoose",
            [controller](Webview* view, const json& a) { return uiVeshChainChoose(*controller, view, a); });
}

void bindLibraryRows(Webview* webview, OlvarenVeshController* controller) {
    if (!webview || !controller) return;
    bindGuarded(webview, "getUserIrInfo",
            [controller](Webview*, const json& a) { return controller->userIrInfo(argInt(a, 0, 0)); });
    bindGuarded(webview, "loadLibraryIr",
            [controller](Webview*, const json& a) { return uiLoadLibraryIr(*controller, a); });
    bindGuarded(webview, "libInfo", [](Webview*, const json&) { return uiLibInfo(); });
    bindGuarded(webview, "libList", [](Webview*, const json& a) { return uiLibList(a); });
    bindGuarded(webview, "libSearch", [](Webview*, const json& a) { return uiLibSearch(a); });
    bindGuarded(webview, "libSetFavorite", [](Webview*, const json& a) { return uiLibSetFavorite(a); });
    bindGuarded(webview, "libSetTags", [](Webview*, const json& a) { return uiLibSetTags(a); });
    bindGuarded(webview, "libTags", [](Webview*, const json&) { return libraryTags(); });
    bindGuarded(webview, "libRecent", [](Webview*, const json&) { return recentLibraryFiles(20); });
    bindGuarded(webview, "libImport", [](Webview* view, const json&) { return uiLibImport(view); });
    bindGuarded(webview, "libExport", [](Webview* view, const json& a) { return uiLibExport(view, a); });
    bindGuarded(webview, "libReveal", [](Webview*, const json& a) { return uiLibReveal(a); });
}

}  // namespace OlvarenVesh
