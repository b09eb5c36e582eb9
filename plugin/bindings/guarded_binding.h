#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "plugin/bindings/kit/webview.h"

namespace OlvarenVesh {

// Binds body(view, args). Nothing between the page's message and a body
// catches, so an escaping error is caught here and the page gets a plain
// failure, {"ok": false}, instead of an ended host.
template <typename Body>
void bindGuarded(vstwebview::Webview* webview, const char* name, Body body) {
    webview->Bind(name, [body](vstwebview::Webview* view, int, const std::string&,
                               const nlohmann::json& args) -> nlohmann::json {
        try {
            return body(view, args);
        } catch (...) {
            return nlohmann::json{{"ok", false}};
        }
    });
}

}  // namespace OlvarenVesh
