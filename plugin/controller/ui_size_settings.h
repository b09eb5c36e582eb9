#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace OlvarenVesh::UiSize {

// The page is laid out for one design size and zoomed as a whole.
inline constexpr int kBaseWidth = 1340;
inline constexpr int kBaseHeight = 640;
// Fixed scales saved before the 1340 layout refer to a 1040-pixel layout.
inline constexpr int kLegacyBaseWidth = 1040;
inline constexpr double kMinScale = 0.75;
inline constexpr double kMaxScale = 2.86;

inline constexpr int kAutoMode = 0;
inline constexpr int kFixedMode = 1;

struct Settings {
    int mode = kAutoMode;  // any value but kFixedMode reads as auto
    double scale = 1.0;    // fixed: the chosen scale; auto: the last in force
    int base = kBaseWidth;
};

// Not finite or at most 0 gives 1.0; otherwise rounded to 0.01 (auto) or
// 0.001 (fixed), halves away from zero, and clamped to kMinScale..kMaxScale.
double roundAutoScale(double scale);
double roundFixedScale(double scale);

// The form settings take whenever they enter the registry, a view or JSON.
Settings normalize(const Settings& settings);

// Pixel size of the page at a scale: width round(scale * 1340), height from
// the width at the design aspect.
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize sizeForScale(double scale);

// {"base", "mode": "auto" | "fixed", "scale"} of the normalised settings.
nlohmann::json settingsToJson(const Settings& settings);

// Parses such an object into `settings` (normalised); false, leaving
// `settings` as it was, for a value that is not one: not an object, a "mode"
// other than "auto" or "fixed", or a fixed object without a finite "scale"
// above 0. A missing or bad "scale" of an auto object reads 1.0; a "base"
// that is not an integer of at least 1 (and at most INT32_MAX) reads 1040.
bool settingsFromJson(const nlohmann::json& value, Settings& settings);

// The machine-wide "ui" section of the settings document when it parses,
// else the defaults.
Settings machineUiSettings();

}  // namespace OlvarenVesh::UiSize
