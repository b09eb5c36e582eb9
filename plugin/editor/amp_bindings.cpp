#include "plugin/editor/amp_bindings.h"

#include <string>

#include "plugin/bindings/kit/webview.h"
#include "plugin/editor/amp_functions.h"

namespace OlvarenVesh {

using nlohmann::json;
using vstwebview::Webview;

namespace {

// The catalogue scan or a panel file may fail by throwing; the page gets a
// plain failure instead of an ended host.
template <typename Body>
void bindRow(Webview* webview, const char* name, Body body) {
    webview->Bind(name, [body](Webview*, int, const std::string&, const json& args) -> json {
        try {
            return body(args);
        } catch (...) {
            return json{{"ok", false}};
        }
    });
}

}  // namespace

void bindAmpRows(Webview* webview, AmpSelection* amps) {
    if (!webview || !amps) return;
    bindRow(webview, "getAmpChannels", [](const json&) { return uiGetAmpChannels(); });
    bindRow(webview, "getAmps", [amps](const json&) { return uiGetAmps(*amps); });
    bindRow(webview, "getAmpPanel", [](const json& a) { return uiGetAmpPanel(a); });
    bindRow(webview, "getAmpStatus", [amps](const json&) { return uiGetAmpStatus(*amps); });
    bindRow(webview, "selectAmpChannel", [amps](const json& a) { return uiSelectAmpChannel(*amps, a); });
    bindRow(webview, "selectAmp", [amps](const json& a) { return uiSelectAmp(*amps, a); });
}

}  // namespace OlvarenVesh
