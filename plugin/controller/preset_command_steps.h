#pragma once

// The preset functions behind presetCall, one per file group; each answers
// the dispatcher's JSON and may throw, which presetCall turns into an error.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "plugin/controller/olvaren_vesh_controller.h"

namespace OlvarenVesh {

// Listing and stepping (preset_list_commands.cpp).
nlohmann::json presetFactoryList(OlvarenVeshController& c);
nlohmann::json presetList(OlvarenVeshController& c, const std::filesystem::path& root);
nlohmann::json presetStep(OlvarenVeshController& c, const std::filesystem::path& root, const nlohmann::json& args);

// Saving, renaming and deleting user presets (preset_file_commands.cpp).
nlohmann::json presetSave(OlvarenVeshController& c, const std::filesystem::path& root);
nlohmann::json presetSaveAs(OlvarenVeshController& c, const std::filesystem::path& root, const nlohmann::json& args);
nlohmann::json presetRename(OlvarenVeshController& c, const std::filesystem::path& root, const nlohmann::json& args);
nlohmann::json presetDelete(OlvarenVeshController& c, const std::filesystem::path& root, const nlohmann::json& args);

// Whether two paths name the same existing file; any error counts as no.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace OlvarenVesh
