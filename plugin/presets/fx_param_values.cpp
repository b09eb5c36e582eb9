/*
 * Converts single effect parameters between their stored JSON form and the normalised 0..1 value
 * the plug-in state holds. The kind picks the rule in both directions, and each case in the writer
 * is the inverse of the reader's, so a change to one needs the same change in the other. Named
 * choices are spread evenly over 0..1 by their index in the name tables.
 */
#include "plugin/presets/fx_param_values.h"

#include <algorithm>
#include <cmath>

#include "plugin/presets/preset_value_laws.h"
#include "plugin/presets/unit_value.h"

namespace OlvarenVesh {

namespace {

template <std::size_t N>
int indexOfName(const std::array<const char*, N>& names, const std::string& text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i]) return static_cast<int>(i);
    return -1;
}

}  // namespace

bool readFxParams(FxParamKind kind, const nlohmann::json& stored, double& value) {
    switch (kind) {
        case FxParamKind::Normalized:
        case FxParamKind::GainDb:
        case FxParamKind::TimeMs: {
            if (!stored.is_number()) return false;
            const double x = stored.get<double>();
            // GainDb maps 3 dB to 3 / 30 + 0.5 = 0.6, and TimeMs maps 610 ms to 590 / 1180 = 0.5.
            if (kind == FxParamKind::Normalized)
                value = clampToUnit(x);
            else if (kind == FxParamKind::GainDb)
                value = clampToUnit(x / 30.0 + 0.5);
            else
                value = clampToUnit((x - 20.0) / 1180.0);
            return true;
        }
        case FxParamKind::Toggle:
            if (!stored.is_boolean()) return false;
            value = stored.get<bool>() ? 1.0 : 0.0;
            return true;
        case FxParamKind::NoteDivision:
        case FxParamKind::ReverbMode: {
            if (!stored.is_string()) return false;
            const auto& text = stored.get_ref<const std::string&>();
            const bool note = kind == FxParamKind::NoteDivision;
            const int index = note ? indexOfName(kNoteDivisionNames, text) : indexOfName(kReverbModeNames, text);
            if (index < 0) return false;
            // Steps of 0.2 and 0.25 put the last index at 1: 5 * 0.2 for notes, 4 * 0.25 for
            // modes.
            value = index * (note ? 0.2 : 0.25);
            return true;
        }
    }
    return false;
}

nlohmann::json writeFxParams(FxParamKind kind, double value) {
    switch (kind) {
        case FxParamKind::Normalized:
            return round6(clampToUnit(value));
        case FxParamKind::GainDb:
            return round6((clampToUnit(value) - 0.5) * 30.0);
        case FxParamKind::TimeMs:
            return round6(20.0 + 1180.0 * clampToUnit(value));
        case FxParamKind::Toggle:
            return value >= 0.5;
        case FxParamKind::NoteDivision: {
            // Rounding to the nearest step absorbs floating-point error: 0.6 gives 3, "1/8".
            const long index = std::clamp(std::lround(5.0 * clampToUnit(value)), 0L, 5L);
            return kNoteDivisionNames[static_cast<std::size_t>(index)];
        }
        case FxParamKind::ReverbMode: {
            // Truncation cuts the range into five equal bands: 0.75 gives 3.75, index 3,
            // "chamber". A full 1.0 gives 5, which the minimum brings back to 4.
            const int index = std::min(static_cast<int>(std::trunc(5.0 * clampToUnit(value))), 4);
            return kReverbModeNames[static_cast<std::size_t>(index)];
        }
    }
    return nullptr;
}

}  // namespace OlvarenVesh
