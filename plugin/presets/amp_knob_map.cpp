/*
 * Converts between a channel's knob array and JSON objects keyed by knob name. Both directions
 * bound the knob count in the same way and clamp the values, so readKnobMap can take back what
 * writeKnobMap produced.
 */
#include "plugin/presets/amp_knob_map.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/amp/params/amp_knobs.h"
#include "plugin/presets/preset_value_laws.h"
#include "plugin/presets/unit_value.h"

namespace OlvarenVesh {

namespace {

// The smallest of three counts, so an index below it fits both the value array and info.knobs:
// counts of 6, 8 and 4 give 4, and a negative knobCount gives 0.
int usableKnobs(const vesh::ChannelInfo& info, const AmpSlot& slot) {
    const int count = std::min<int>(slot.knobCount, kAmpSlotKnobs);
    return std::max(0, std::min(count, static_cast<int>(info.knobs.size())));
}

}  // namespace

void readKnobMap(const nlohmann::json& map, const vesh::ChannelInfo& info, const AmpSlot& slot,
                 AmpKnobValues& knobs) {
    if (!map.is_object()) return;
    const int count = usableKnobs(info, slot);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(canonicalKnobName(info.knobs[static_cast<std::size_t>(i)].name));
    for (const auto& [key, value] : map.items()) {
        if (!value.is_number()) continue;
        // The position in names is the knob index, so when two knobs share a canonical name the
        // first one takes the value.
        const auto found = std::find(names.begin(), names.end(), canonicalKnobName(key));
        if (found == names.end()) continue;
        knobs[static_cast<std::size_t>(found - names.begin())] = static_cast<float>(clampToUnit(value.get<double>()));
    }
}

nlohmann::json writeKnobMap(const vesh::ChannelInfo& info, const AmpSlot& slot, const AmpKnobValues& knobs,
                            bool unsharedOnly) {
    nlohmann::json map = nlohmann::json::object();
    const int count = usableKnobs(info, slot);
    for (int i = 0; i < count; ++i) {
        // Bit i of the mask belongs to knob i: a mask of 5 (binary 101) lets knobs 0 and 2
        // through.
        if (unsharedOnly && !(slot.unsharedMask & (1u << i))) continue;
        const auto k = static_cast<std::size_t>(i);
        map[info.knobs[k].name] = round6(clampToUnit(knobs[k]));
    }
    return map;
}

}  // namespace OlvarenVesh
