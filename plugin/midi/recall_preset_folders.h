#pragma once

#include <filesystem>
#include <string>

namespace OlvarenVesh {

// The two preset folders as recall references see them: VESH_PRESETS_DIR,
// else <Documents>/OlvarenVesh/Presets; VESH_FACTORY_PRESETS_DIR (else
// <Resources>/presets) joined with "factory". Empty when unknown.
std::filesystem::path recallUserPresetsRoot();
std::filesystem::path recallFactoryPresetsRoot();

// Whether file is a preset exactly <category>/<file>.veshpreset below the
// factory root, with links and dot parts resolved; fills both names (UTF-8).
// A user preset directly in the root ("User") or one folder deep (the
// folder's name): fills the category.
bool userPresetBelow(const std::filesystem::path& root, const std::filesystem::path& file, std::string& category);

bool factoryPresetBelow(const std::filesystem::path& root, const std::filesystem::path& file, std::string& category,
                        std::string& fileName);

}  // namespace OlvarenVesh
