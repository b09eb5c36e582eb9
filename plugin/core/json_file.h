#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "plugin/core/settings_store.h"

namespace OlvarenVesh {

// A JSON file read without exceptions or comments: its object, or an empty
// object when the file is missing, does not parse or holds another type.
inline nlohmann::json readJsonFile(const std::filesystem::path& file) { return loadSettingsFile(file); }

}  // namespace OlvarenVesh
