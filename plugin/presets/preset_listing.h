#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/presets/preset_entry.h"

namespace OlvarenVesh {

// The extension of preset files, compared after lower-casing A to Z.
inline constexpr const char* kPresetExtension = ".veshpreset";

// A regular file (links followed) with the preset extension in any case.
bool isPresetFile(const std::filesystem::directory_entry& entry);

// The folders below are listed again on every call. An empty root, or one
// that is not a folder, holds nothing. Errors while iterating a folder reach
// the caller as std::filesystem::filesystem_error. Names that are not valid
// UTF-8 cannot be shown or named back, so such files and folders are left
// out.

// "User", then every valid sub-folder name of the user root but "User".
std::vector<std::string> listPresetCategories(const std::filesystem::path& userRoot);

// Preset files in the root (category "User") and in its sub-folders
// (category = folder name), sorted by userPresetLess.
std::vector<PresetEntry> listUserPresets(const std::filesystem::path& userRoot);

// Preset files in the sub-folders of the factory root, each with the
// "order" its document gives (1000 when it gives none or cannot be read),
// sorted by factoryPresetLess.
std::vector<PresetEntry> listFactoryPresets(const std::filesystem::path& factoryRoot);

}  // namespace OlvarenVesh
