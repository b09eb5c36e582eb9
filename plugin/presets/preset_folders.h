#pragma once

#include <filesystem>

namespace OlvarenVesh {

// The preset folders, computed again on every call; the empty path when a
// folder cannot be determined. Nothing here checks that a folder exists.

// VESH_PRESETS_DIR when it holds 1 to 4095 bytes, else
// <Documents>/OlvarenVesh/Presets.
std::filesystem::path userPresetsRoot();

// VESH_FACTORY_PRESETS_DIR under the same rule, else <resources>/presets;
// empty when `resources` is.
std::filesystem::path presetResourcesRoot(const std::filesystem::path& resources);
// The same over the plug-in's Resources folder.
std::filesystem::path presetResourcesRoot();

// <preset resources root>/factory and /starter; empty when the root is.
std::filesystem::path factoryPresetsRoot(const std::filesystem::path& presetResources);
std::filesystem::path factoryPresetsRoot();
std::filesystem::path starterRigsSource(const std::filesystem::path& presetResources);
std::filesystem::path starterRigsSource();

}  // namespace OlvarenVesh
