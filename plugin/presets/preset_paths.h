#pragma once

#include <filesystem>
#include <string>

#include "plugin/presets/preset_entry.h"

namespace OlvarenVesh {

// root/<name>.veshpreset for the category "User" or an empty one, else
// root/<category>/<name>.veshpreset. Names are not checked here
// (isValidPresetName); throws std::filesystem::filesystem_error for a text
// that is not valid UTF-8.
std::filesystem::path userPresetPath(const std::filesystem::path& userRoot, const std::string& category,
                                     const std::string& name);

// Whether `file` is a preset of the user store: a preset file in the root
// (category "User") or in one of its folders. Both paths are made canonical
// first (links resolved, "." and ".." removed), so neither a ".." nor a link
// leads out of the root. Fills path, name and category of `entry`.
bool resolveUserPreset(const std::filesystem::path& userRoot, const std::filesystem::path& file, PresetEntry& entry);

// The same for the factory store, where presets live only in category
// folders; also sets the entry's factory flag.
bool resolveFactoryPreset(const std::filesystem::path& factoryRoot, const std::filesystem::path& file,
                          PresetEntry& entry);

}  // namespace OlvarenVesh
