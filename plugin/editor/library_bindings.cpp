/*
 * Registers the page's user IR, capture chain and library functions on a web view. Each row is a
 * small lambda that forwards the page's argument array to a function that does the work and
 * returns its JSON. All go through bindGuarded under the name the page calls, so renaming one here
 * breaks the page's call.
 */
#include "plugin/editor/library_bindings.h"

#include <string>

#include "plugin/bindings/binding_args.h"
#include "plugin/bindings/guarded_binding.h"
#include "plugin/bindings/kit/webview.h"
#include "plugin/controller/interfaces/editor_services.h"
#include "plugin/editor/library_functions.h"
#include "plugin/library/library_listing.h"
#include "plugin/library/library_meta.h"

namespace OlvarenVesh {

using nlohmann::json;
using vstwebview::Webview;

// The lambdas keep the raw services pointer, so it must stay valid for as long as the web view can
// call them. The same object serves as IR slots and as chain commands.
void bindUserIrAndChainRows(Webview* webview, EditorServices* services) {
    if (!webview || !services) return;
    bindGuarded(webview, "getUserIr", [services](Webview*, const json& a) { return uiGetUserIr(*services, a); });
    // Functions that open a file dialog also take the web view, from which the dialog's owner
    // window is found.
    bindGuarded(webview, "chooseUserIr",
            [services](Webview* view, const json& a) { return uiChooseUserIr(*services, view, a); });
    bindGuarded(webview, "clearUserIr",
                [services](Webview*, const json& a) { return uiClearUserIr(*services, a); });
    bindGuarded(webview, "veshChain", [services](Webview*, const json& a) { return uiVeshChain(*services, a); });
    bindGuarded(webview, "veshChainChoose",
            [services](Webview* view, const json& a) { return uiVeshChainChoose(*services, view, a); });
}

void bindLibraryRows(Webview* webview, UserIrSlots* irs) {
    // A null in either argument binds nothing at all, not even the library rows that need no IR
    // slots.
    if (!webview || !irs) return;
    // Calls the slot object directly, with slot 0 when the page names none.
    bindGuarded(webview, "getUserIrInfo",
            [irs](Webview*, const json& a) { return irs->userIrInfo(argInt(a, 0, 0)); });
    bindGuarded(webview, "loadLibraryIr",
            [irs](Webview*, const json& a) { return uiLoadLibraryIr(*irs, a); });
    bindGuarded(webview, "libInfo", [](Webview*, const json&) { return uiLibInfo(); });
    bindGuarded(webview, "libList", [](Webview*, const json& a) { return uiLibList(a); });
    bindGuarded(webview, "libSearch", [](Webview*, const json& a) { return uiLibSearch(a); });
    bindGuarded(webview, "libSetFavorite", [](Webview*, const json& a) { return uiLibSetFavorite(a); });
    bindGuarded(webview, "libSetTags", [](Webview*, const json& a) { return uiLibSetTags(a); });
    bindGuarded(webview, "libTags", [](Webview*, const json&) { return libraryTags(); });
    // The limit is fixed here, and the page's arguments are ignored.
    bindGuarded(webview, "libRecent", [](Webview*, const json&) { return recentLibraryFiles(20); });
    bindGuarded(webview, "libImport", [](Webview* view, const json&) { return uiLibImport(view); });
    bindGuarded(webview, "libExport", [](Webview* view, const json& a) { return uiLibExport(view, a); });
    bindGuarded(webview, "libReveal", [](Webview*, const json& a) { return uiLibReveal(a); });
}

}  // namespace OlvarenVesh
