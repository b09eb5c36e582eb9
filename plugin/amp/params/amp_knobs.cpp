#include "plugin/amp/params/amp_knobs.h"

#include <algorithm>
#include <cmath>

#include "plugin/amp/params/amp_param_model_labels.h"

namespace OlvarenVesh {

std::string toLowerCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string canonicalKnobName(std::string_view name) {
    std::string lowered = toLowerCopy(name);
    for (const auto& [alias, canonical] : kAmpKnobAliases)
        if (lowered == alias) return std::string(canonical);
    return lowered;
}

int knobKindOf(std::string_view name) {
    const std::string canonical = canonicalKnobName(name);
    for (std::size_t i = 0; i < kAmpKnobKinds.size(); ++i)
        if (canonical == kAmpKnobKinds[i]) return static_cast<int>(i);
    return -1;
}

std::string knobLabel(const vesh::KnobInfo& knob) {
    return knob.label.empty() ? labelFromId(knob.name) : knob.label;
}

namespace {

// clamp(v, 0, 1) * 1e6 rounded half away from zero, then * 1e-4, all in
// float, so the percentages come out the same on every build. A bound that is
// not a number counts as 0: std::clamp passes a NaN through, and the editor
// would show it as a range.
float percentOf(float v) {
    const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return std::round(clamped * 1000000.0f) * 0.0001f;
}

}  // namespace

KnobRange knobTrainRangePercent(const vesh::KnobInfo& knob) {
    KnobRange range;
    range.min = percentOf(knob.trainLo);
    range.max = percentOf(knob.trainHi);
    range.unit.assign(1, '%');
    return range;
}

}  // namespace OlvarenVesh
