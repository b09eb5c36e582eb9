#pragma once

#include <filesystem>

namespace OlvarenVesh {

// The "tuner" section of the settings document, shared by all instances.
struct TunerSettings {
    static constexpr double kLowestReference = 415.0;
    static constexpr double kHighestReference = 466.0;

    double referenceHz = 440.0;  // A4, for naming notes
    bool mute = true;            // mute the output while the tuner is open
};

// Defaults for what is missing or of another type; the reference clamped.
TunerSettings readTunerSettings(const std::filesystem::path& settingsFile);

// Rewrites the section through the settings store, keeping every other key.
// False when the document's "tuner" is neither null nor an object (the file
// stays as it is) or when the store fails.
bool writeTunerSettings(const TunerSettings& settings);

}  // namespace OlvarenVesh
