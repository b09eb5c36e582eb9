#include "plugin/editor/fx_cab_bindings.h"

#include <string>

#include "plugin/bindings/kit/webview.h"
#include "plugin/editor/fx_cab_functions.h"

namespace OlvarenVesh {

using nlohmann::json;
using vstwebview::Webview;

void bindFxAndCabRows(Webview* webview) {
    if (!webview) return;
    webview->Bind("getFxTypes", [](Webview*, int, const std::string&, const json&) { return uiGetFxTypes(); });
    webview->Bind("getFxLayout", [](Webview*, int, const std::string&, const json&) { return uiGetFxLayout(); });
    // A pack read may fail in ways the cache reports by throwing; the page
    // gets an empty answer rather than an ended host.
    webview->Bind("getCabSources", [](Webview*, int, const std::string&, const json&) -> json {
        try {
            return uiGetCabSources();
        } catch (...) {
            return json::object();
        }
    });
    webview->Bind("describeCab", [](Webview*, int, const std::string&, const json& args) -> json {
        try {
            return uiDescribeCab(args);
        } catch (...) {
            return json{{"valid", false}};
        }
    });
}

}  // namespace OlvarenVesh
