/*
 * Defines the one valid form of the editor size settings and converts it to pixels and to and from
 * JSON. Both JSON directions pass through normalize, so modes, scales and bases outside the rules
 * do not get past it. machineUiSettings reads the same JSON form from the settings document and
 * falls back to the defaults.
 */
#include "plugin/controller/ui_size_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/core/settings_store.h"

namespace OlvarenVesh::UiSize {

namespace {

// The design aspect 640 / 1340, as the height rule states it.
constexpr double kAspect = 0.47761194029850745;

// The early return also keeps NaN away from std::clamp, which would let it through. For example
// 1.2344 becomes 1.23 with 100 steps and 1.234 with 1000, while 0.5 is raised to 0.75.
double roundScale(double scale, double steps) {
    if (!std::isfinite(scale) || scale <= 0.0) return 1.0;
    return std::clamp(std::round(scale * steps) / steps, kMinScale, kMaxScale);
}

int roundToInt(double value) {
    return static_cast<int>(std::round(value));
}

}  // namespace

double roundAutoScale(double scale) {
    return roundScale(scale, 100.0);
}

double roundFixedScale(double scale) {
    return roundScale(scale, 1000.0);
}

// In auto mode the base carries no information and is reset to 1340; in fixed mode it tells which
// layout the scale refers to, so a positive one is kept. Normalising twice gives the same result
// as once.
Settings normalize(const Settings& settings) {
    Settings out = settings;
    if (out.mode != kFixedMode) {
        out.mode = kAutoMode;
        out.scale = roundAutoScale(out.scale);
        out.base = kBaseWidth;
    } else {
        out.scale = roundFixedScale(out.scale);
        if (out.base <= 0) out.base = kLegacyBaseWidth;
    }
    return out;
}

PixelSize sizeForScale(double scale) {
    PixelSize size;
    size.width = roundToInt(scale * kBaseWidth);
    // The height follows the rounded width, not the scale, so both sides agree on the aspect.
    // Scale 0.75 gives width 1005, then 1005 * 0.4776 = 480.
    size.height = roundToInt(size.width * kAspect);
    return size;
}

nlohmann::json settingsToJson(const Settings& settings) {
    const Settings s = normalize(settings);
    return nlohmann::json{{"base", s.base}, {"mode", s.mode == kFixedMode ? "fixed" : "auto"}, {"scale", s.scale}};
}

bool settingsFromJson(const nlohmann::json& value, Settings& settings) {
    if (!value.is_object()) return false;
    const auto mode = value.find("mode");
    if (mode == value.end() || !mode->is_string()) return false;
    Settings read;
    const auto& modeText = mode->get_ref<const std::string&>();
    if (modeText == "auto")
        read.mode = kAutoMode;
    else if (modeText == "fixed")
        read.mode = kFixedMode;
    else
        return false;

    const auto scale = value.find("scale");
    // The order of the tests matters: get<double> throws on a value that is not a number.
    const bool scaleValid = scale != value.end() && scale->is_number() && std::isfinite(scale->get<double>()) &&
                            scale->get<double>() > 0.0;
    if (scaleValid)
        read.scale = scale->get<double>();
    else if (read.mode == kFixedMode)
        return false;
    else
        read.scale = 1.0;

    // A missing base marks the older layout: {"mode": "fixed", "scale": 1.2} reads as base 1040.
    // For auto settings normalize replaces it with 1340 anyway.
    read.base = kLegacyBaseWidth;
    const auto base = value.find("base");
    if (base != value.end()) {
        constexpr auto kMaxBase = static_cast<std::int64_t>(std::numeric_limits<int>::max());
        // is_number_integer is true for unsigned values too, so they are handled first; read as
        // signed, a value above the int64 range could wrap into the accepted one.
        if (base->is_number_unsigned()) {
            const auto b = base->get<std::uint64_t>();
            if (b >= 1 && b <= static_cast<std::uint64_t>(kMaxBase)) read.base = static_cast<int>(b);
        } else if (base->is_number_integer()) {
            const auto b = base->get<std::int64_t>();
            if (b >= 1 && b <= kMaxBase) read.base = static_cast<int>(b);
        }
    }
    settings = normalize(read);
    return true;
}

Settings machineUiSettings() {
    Settings settings;
    const nlohmann::json document = readSettings();
    const auto ui = document.find("ui");
    // The result can be ignored because a failed parse leaves the defaults in place.
    if (ui != document.end()) settingsFromJson(*ui, settings);
    return settings;
}

}  // namespace OlvarenVesh::UiSize
