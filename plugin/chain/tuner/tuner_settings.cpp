/*
 * Loads and saves the tuner's reference pitch and mute flag in a JSON document. Both directions
 * clamp the reference the same way, and each key is checked on its own when read, so one bad value
 * does not discard the other.
 */
#include "plugin/chain/tuner/tuner_settings.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "plugin/core/json_file.h"
#include "plugin/core/settings_store.h"

namespace OlvarenVesh {
namespace {

double clampReference(double hz) {
    // Only NaN differs from itself, and std::clamp would let it through. NaN therefore gives 440,
    // while 600 gives 466.
    if (hz != hz) return TunerSettings{}.referenceHz;
    return std::clamp(hz, TunerSettings::kLowestReference, TunerSettings::kHighestReference);
}

}  // namespace

TunerSettings readTunerSettings(const std::filesystem::path& settingsFile) {
    TunerSettings settings;
    if (settingsFile.empty()) return settings;
    const nlohmann::json document = readJsonFile(settingsFile);
    const auto tuner = document.find("tuner");
    if (tuner == document.end() || !tuner->is_object()) return settings;
    const auto reference = tuner->find("reference_hz");
    if (reference != tuner->end() && reference->is_number()) {
        settings.referenceHz = clampReference(reference->get<double>());
    }
    const auto mute = tuner->find("mute");
    if (mute != tuner->end() && mute->is_boolean()) settings.mute = mute->get<bool>();
    return settings;
}

bool writeTunerSettings(const TunerSettings& settings) {
    // The store answers true when an updater declines, so the refusal of a
    // "tuner" that cannot hold keys is carried out separately.
    bool refused = false;
    const bool stored = updateSettings([&](nlohmann::json& document) {
        // Indexing creates a null entry when the key is absent, and the assignments below turn
        // null into an object.
        auto& tuner = document["tuner"];
        if (!tuner.is_null() && !tuner.is_object()) {
            refused = true;
            return false;
        }
        tuner["reference_hz"] = static_cast<double>(clampReference(settings.referenceHz));
        tuner["mute"] = settings.mute;
        return true;
    });
    return stored && !refused;
}

}  // namespace OlvarenVesh
