/*
 * Works out where user, factory and starter presets live. Environment variables take precedence
 * over the platform folders, and an empty path passes through each step to the caller. The forms
 * without arguments start from the plug-in's own resources folder.
 */
#include "plugin/presets/preset_folders.h"

#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

namespace {

// Appending to an empty root would give a relative path such as "factory", resolved against the
// current directory, so empty stays empty.
std::filesystem::path childOf(const std::filesystem::path& root, const char* name) {
    return root.empty() ? root : root / name;
}

}  // namespace

std::filesystem::path userPresetsRoot() {
    // The override is the complete folder; no subfolders are appended to it.
    if (auto fromEnv = envPath("VESH_PRESETS_DIR"); !fromEnv.empty()) return fromEnv;
    const auto documents = documentsDir();
    return documents.empty() ? documents : documents / "OlvarenVesh" / "Presets";
}

std::filesystem::path presetResourcesRoot(const std::filesystem::path& resources) {
    if (auto fromEnv = envPath("VESH_FACTORY_PRESETS_DIR"); !fromEnv.empty()) return fromEnv;
    return childOf(resources, "presets");
}

std::filesystem::path presetResourcesRoot() { return presetResourcesRoot(resourcesDir()); }

std::filesystem::path factoryPresetsRoot(const std::filesystem::path& presetResources) {
    return childOf(presetResources, "factory");
}

std::filesystem::path factoryPresetsRoot() { return factoryPresetsRoot(presetResourcesRoot()); }

std::filesystem::path starterRigsSource(const std::filesystem::path& presetResources) {
    return childOf(presetResources, "starter");
}

std::filesystem::path starterRigsSource() { return starterRigsSource(presetResourcesRoot()); }

}  // namespace OlvarenVesh
