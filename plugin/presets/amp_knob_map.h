#pragma once

#include <array>

#include <nlohmann/json.hpp>

#include "engine/model/channel_info.h"
#include "plugin/amp/params/amp_param_model.h"

namespace OlvarenVesh {

using AmpKnobValues = std::array<float, kAmpSlotKnobs>;

// Overwrites the knobs that a {name: number} object names, matching names by
// their canonical form (so "Drive" sets the knob the model calls "gain");
// values are clamped to 0..1. Anything else leaves the values as they are.
void readKnobMap(const nlohmann::json& map, const vesh::ChannelInfo& info, const AmpSlot& slot,
                 AmpKnobValues& knobs);

// {name: value} over the channel's knobs, named as its model declares them;
// with `unsharedOnly` only the knobs that are not shared between the amp's
// channels.
nlohmann::json writeKnobMap(const vesh::ChannelInfo& info, const AmpSlot& slot, const AmpKnobValues& knobs,
                            bool unsharedOnly);

}  // namespace OlvarenVesh
