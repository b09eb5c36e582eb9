#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/core/settings_store.h"

namespace OlvarenVesh {

// A JSON file read without exceptions or comments: its object, or an empty
// object when the file is missing, does not parse or holds another type.
inline nlohmann::json readJsonFile(const std::filesystem::path& file) { return loadSettingsFile(file); }

// The text of a JSON file as this plug-in writes every one: 2-space indent,
// keys in byte order, non-ASCII unescaped, invalid UTF-8 as U+FFFD, and a
// final newline.
inline std::string jsonFileText(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace OlvarenVesh
