#pragma once

// Calls one bound page function the way the page does.

#include <string>

#include <nlohmann/json.hpp>

#include "plugin/bindings/kit/webview.h"

namespace vesh::test {

// The value the page's promise resolves with; "no answer" when the call
// gets none.
inline nlohmann::json callPage(vstwebview::Webview& page, const std::string& name, const nlohmann::json& params) {
    const std::string prefix = "window._rpc[3].resolve(";
    const std::string suffix = "); delete window._rpc[3]";
    const std::string script =
        page.dispatch(nlohmann::json{{"id", 3}, {"method", name}, {"params", params}}.dump());
    if (script.size() < prefix.size() + suffix.size() || script.compare(0, prefix.size(), prefix) != 0)
        return "no answer";
    return nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()));
}

}  // namespace vesh::test
