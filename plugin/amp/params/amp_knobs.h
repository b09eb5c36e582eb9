#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "engine/model/model_info.h"

namespace OlvarenVesh {

// Canonical knob names; a knob's kind is its index here, -1 for none.
inline constexpr std::array<std::string_view, 8> kAmpKnobKinds = {
    "gain", "bass", "middle", "treble", "presence", "master", "depth", "resonance",
};

// Other names the models use for the same knobs, searched in this order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kAmpKnobAliases = {{
    {"drive", "gain"},
    {"mid", "middle"},
    {"mids", "middle"},
    {"pres", "presence"},
    {"volume", "master"},
    {"master_volume", "master"},
    {"res", "resonance"},
    {"reso", "resonance"},
}};

// A knob's shown range.
struct KnobRange {
    float min = 0.0f;
    float max = 100.0f;
    std::string unit = "%";
};

// ASCII A-Z lowered, every other byte unchanged.
std::string toLowerCopy(std::string_view text);

// The lowered name, or the canonical name when the lowered name is an alias.
std::string canonicalKnobName(std::string_view name);

// 0..7, or -1 when the canonical name is not a kind.
int knobKindOf(std::string_view name);

// The knob's own label, else one made from its name.
std::string knobLabel(const vesh::KnobInfo& knob);

// The training range in percent, rounded to four decimals of a percent.
KnobRange knobTrainRangePercent(const vesh::KnobInfo& knob);

}  // namespace OlvarenVesh
