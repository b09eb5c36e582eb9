#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/library/library_folders.h"

namespace OlvarenVesh {

// Readers of the page's arguments. An element is used only when args is an
// array, the position lies inside it and the element has the expected JSON
// type; otherwise the default comes back, so no reader fails.

bool argBool(const nlohmann::json& args, std::size_t position, bool fallback);
// Any JSON number as a float, else 0.
float argNumber(const nlohmann::json& args, std::size_t position);
// Any JSON number, a floating one truncated toward zero. A value outside
// the int range (infinity included) gives the default: converting it would
// be undefined.
int argInt(const nlohmann::json& args, std::size_t position, int fallback);
// A JSON string naming a library kind ("captures", "capture", "irs", "ir").
bool argLibraryKind(const nlohmann::json& args, std::size_t position, LibraryKind& kind);
// A JSON string, else the empty text.
std::string bindingArgString(const nlohmann::json& args, std::size_t position);

}  // namespace OlvarenVesh
