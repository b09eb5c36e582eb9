/*
 * Turns the knob memory a preset load read into JSON text, keyed by channel id instead of row
 * number.
 */
#include "plugin/controller/preset_apply_payload.h"

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

std::string ampMemoryPayload(const PresetLoad& load, const std::vector<AmpChannel>& channels) {
    nlohmann::json rows = nlohmann::json::object();
    for (std::int32_t i : load.ampChannelsRead) {
        if (i < 0) continue;
        const auto row = static_cast<std::size_t>(i);
        // The row must exist in both lists, which may differ in length: with 5 memory rows and 4
        // channels, row 4 is skipped.
        if (row >= load.state.ampKnobMemory.size() || row >= channels.size()) continue;
        nlohmann::json knobs = nlohmann::json::array();
        for (float v : load.state.ampKnobMemory[row]) knobs.push_back(v);
        rows[channels[row].channelId] = std::move(knobs);
    }
    nlohmann::json payload = nlohmann::json::object();
    payload["channels"] = std::move(rows);
    // An ampChannel of -1, or one past the list, gives an empty target instead of an out-of-range
    // read.
    const bool hasTarget = load.ampChannel >= 0 && static_cast<std::size_t>(load.ampChannel) < channels.size();
    payload["target"] = hasTarget ? channels[static_cast<std::size_t>(load.ampChannel)].channelId : std::string();
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace OlvarenVesh
