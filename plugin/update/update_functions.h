#pragma once

#include <nlohmann/json.hpp>

#include "plugin/bindings/kit/webview.h"

namespace OlvarenVesh {

// The page's update functions over the process-wide checker; each answers
// the status object and never fails the call.
nlohmann::json updateGetStatus();
nlohmann::json updateSetCheckEnabled(const nlohmann::json& args);
nlohmann::json updateRunAction(const nlohmann::json& args);

// Registers getUpdateStatus, setUpdateCheckEnabled and updateAction, in this order.
void veshBindUpdateFunctions(vstwebview::Webview* webview);

}  // namespace OlvarenVesh
