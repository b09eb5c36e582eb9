/*
 * Converts between a preset's path and the text a recall slot stores. Factory presets are tested
 * first and get a prefix; everything else goes through the user root helpers. The overloads
 * without roots look both up anew on each call.
 */
#include "plugin/midi/recall_reference.h"

#include "plugin/core/data_folders.h"
#include "plugin/midi/recall_paths.h"
#include "plugin/midi/recall_preset_folders.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;

namespace {
constexpr const char* kFactoryPrefix = "factory:";
constexpr std::size_t kFactoryPrefixLength = 8;
}  // namespace

std::string recallPresetReference(const fs::path& preset, const fs::path& userRoot, const fs::path& factoryRoot) {
    std::string category;
    std::string fileName;
    if (!preset.empty() && factoryPresetBelow(factoryRoot, preset, category, fileName))
        return kFactoryPrefix + category + "/" + fileName;
    return relativeUnder(userRoot, preset);
}

fs::path resolveRecallPreset(const std::string& reference, const fs::path& userRoot, const fs::path& factoryRoot) {
    // A size above 7 leaves room for the whole 8-character prefix; a bare "factory:" passes here
    // but fails the folder check below.
    if (reference.size() > 7 && reference.compare(0, kFactoryPrefixLength, kFactoryPrefix) == 0) {
        try {
            if (factoryRoot.empty()) return {};
            const fs::path candidate = factoryRoot / pathFromUtf8(reference.substr(kFactoryPrefixLength));
            std::string category;
            std::string fileName;
            // Applies the same check as when writing, so "factory:../a.veshpreset" resolves
            // outside the root and gives the empty path. Existence on disk is not tested.
            return factoryPresetBelow(factoryRoot, candidate, category, fileName) ? candidate : fs::path{};
        } catch (...) {
            return {};
        }
    }
    return resolveUnder(userRoot, reference);
}

std::string recallPresetReference(const fs::path& preset) {
    return recallPresetReference(preset, recallUserPresetsRoot(), recallFactoryPresetsRoot());
}

fs::path resolveRecallPreset(const std::string& reference) {
    return resolveRecallPreset(reference, recallUserPresetsRoot(), recallFactoryPresetsRoot());
}

}  // namespace OlvarenVesh
