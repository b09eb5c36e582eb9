#pragma once

#include <nlohmann/json.hpp>

#include "plugin/bindings/kit/webview.h"

namespace OlvarenVesh {

namespace Update {
class UpdateChecker;
}

// The page's update functions over a checker (without one: the process-wide
// checker); each answers the status object and never fails the call.
nlohmann::json updateGetStatus(Update::UpdateChecker& checker);
nlohmann::json updateSetCheckEnabled(Update::UpdateChecker& checker, const nlohmann::json& args);
nlohmann::json updateRunAction(Update::UpdateChecker& checker, const nlohmann::json& args);
nlohmann::json updateGetStatus();
nlohmann::json updateSetCheckEnabled(const nlohmann::json& args);
nlohmann::json updateRunAction(const nlohmann::json& args);

// Registers getUpdateStatus, setUpdateCheckEnabled and updateAction, in this order.
void veshBindUpdateFunctions(vstwebview::Webview* webview);

}  // namespace OlvarenVesh
