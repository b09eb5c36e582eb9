#pragma once

#include <nlohmann/json.hpp>

#include "plugin/bindings/kit/webview.h"

namespace OlvarenVesh {

class EditorServices;

// The size state of the controller's editor (its live view, else the
// stored settings).
nlohmann::json uiGetUiSize(EditorServices* services);
// "auto" or a scale: true when the new scale was applied.
nlohmann::json uiSetUiScale(EditorServices* services, const nlohmann::json& args);

// Registers getUiSize, then setUiScale.
void veshBindUiSizeFunctions(vstwebview::Webview* webview, EditorServices* services);

}  // namespace OlvarenVesh
