/*
 * Turns a JSON array into a table of response curves and evaluates them. map clamps its limits,
 * shapes the input through shapeMidiValue and scales the result into them.
 */
#include "plugin/processor/midi_curves.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "plugin/core/json_number.h"
#include "plugin/processor/param_table.h"

namespace OlvarenVesh {

namespace {

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

double shapeMidiValue(std::int32_t curve, double x, double shape) {
    x = unit(x);
    const double s = unit(shape);
    switch (curve) {
        case 1: {
            const double k = 6.0 * s;
            // With k at 0 the quotient would be 0/0, so the curve becomes the line. Shape 0.5
            // gives k = 3, and x = 0.5 maps to about 0.18.
            return k >= 1e-6 ? std::expm1(k * x) / std::expm1(k) : x;
        }
        case 2: {
            const double k = 6.0 * s;
            return k >= 1e-6 ? 1.0 - std::expm1(k * (1.0 - x)) / std::expm1(k) : x;
        }
        case 3: {
            if (!(x > 0.0 && x < 1.0)) return x;
            const double p = 2.0 * s + 1.0;
            const double a = std::pow(x, p);
            // Shape 0.5 gives p = 2, so x = 0.25 yields 0.0625 / 0.625 = 0.1.
            return a / (a + std::pow(1.0 - x, p));
        }
        default:
            return x;
    }
}

double MidiCurveSlot::map(double x) const {
    const double lo = unit(minimum);
    const double hi = unit(maximum);
    // Minimum 1 and maximum 0 invert: a linear 0.25 gives 0.75.
    return unit(lo + (hi - lo) * shapeMidiValue(curve, x, shape));
}

bool parseMidiCurves(std::string_view text, MidiCurveTable& table) {
    const nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!root.is_array()) return false;
    MidiCurveTable fresh{};
    for (const nlohmann::json& element : root) {
        if (!element.is_object()) continue;
        const double proxy = jsonNumberOr(element, "proxy", 0.0);
        if (proxy != std::trunc(proxy) || proxy < 1.0 || proxy > kMidiCurveSlots) continue;
        const double param = jsonNumberOr(element, "param", -1.0);
        // The range is checked before the cast, which is undefined for values an int32 cannot
        // hold.
        if (!(param >= 0.0 && param <= 2147483647.0)) continue;
        const auto target = static_cast<std::int32_t>(std::trunc(param));
        if (target == 300 || paramIndex(target) < 0) continue;

        MidiCurveSlot slot;
        slot.target = target;
        slot.minimum = unit(jsonNumberOr(element, "min", 0.0));
        slot.maximum = unit(jsonNumberOr(element, "max", 1.0));
        const double curve = std::trunc(jsonNumberOr(element, "curve", 0.0));
        slot.curve = curve >= 0.0 && curve <= 3.0 ? static_cast<std::int32_t>(curve) : 0;
        slot.shape = unit(jsonNumberOr(element, "shape", 0.5));
        // A later entry for the same proxy replaces the earlier one.
        fresh[static_cast<std::size_t>(proxy) - 1] = slot;
    }
    table = fresh;
    return true;
}

}  // namespace OlvarenVesh
