#include "plugin/editor/library_bindings.h"

#include <string>

#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/binding_args.h"
#include "plugin/editor/kit/webview.h"
#include "plugin/editor/library_functions.h"
#include "plugin/library/library_listing.h"
#include "plugin/library/library_meta.h"

namespace OlvarenVesh {

using nlohmann::json;
using vstwebview::Webview;

namespace {

// Nothing between the page's message and a body catches, so every body is
// run here; an escaping error gives the page a plain failure instead.
template <typename Body>
void bindRow(Webview* webview, const char* name, Body body) {
    webview->Bind(name, [body](Webview* view, int, const std::string&, const json& args) -> json {
        try {
            return body(view, args);
        } catch (...) {
            return json{{"ok", false}};
        }
    });
}

}  // namespace

void bindUserIrAndChainRows(Webview* webview, OlvarenVeshController* controller) {
    if (!webview || !controller) return;
    bindRow(webview, "getUserIr", [controller](Webview*, const json& a) { return uiGetUserIr(*controller, a); });
    bindRow(webview, "chooseUserIr",
            [controller](Webview* view, const json& a) { return uiChooseUserIr(*controller, view, a); });
    bindRow(webview, "clearUserIr", [controller](Webview*, const json& a) { return uiClearUserIr(*controller, a); });
    bindRow(webview, "veshChain", [controller](Webview*, const json& a) { return uiVeshChain(*controller, a); });
    bindRow(webview, "veshChainChoose",
            [controller](Webview* view, const json& a) { return uiVeshChainChoose(*controller, view, a); });
}

void bindLibraryRows(Webview* webview, OlvarenVeshController* controller) {
    if (!webview || !controller) return;
    bindRow(webview, "getUserIrInfo",
            [controller](Webview*, const json& a) { return controller->userIrInfo(argInt(a, 0, 0)); });
    bindRow(webview, "loadLibraryIr",
            [controller](Webview*, const json& a) { return uiLoadLibraryIr(*controller, a); });
    bindRow(webview, "libInfo", [](Webview*, const json&) { return uiLibInfo(); });
    bindRow(webview, "libList", [](Webview*, const json& a) { return uiLibList(a); });
    bindRow(webview, "libSearch", [](Webview*, const json& a) { return uiLibSearch(a); });
    bindRow(webview, "libSetFavorite", [](Webview*, const json& a) { return uiLibSetFavorite(a); });
    bindRow(webview, "libSetTags", [](Webview*, const json& a) { return uiLibSetTags(a); });
    bindRow(webview, "libTags", [](Webview*, const json&) { return libraryTags(); });
    bindRow(webview, "libRecent", [](Webview*, const json&) { return recentLibraryFiles(20); });
    bindRow(webview, "libImport", [](Webview* view, const json&) { return uiLibImport(view); });
    bindRow(webview, "libExport", [](Webview* view, const json& a) { return uiLibExport(view, a); });
    bindRow(webview, "libReveal", [](Webview*, const json& a) { return uiLibReveal(a); });
}

}  // namespace OlvarenVesh
