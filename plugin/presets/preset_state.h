#pragma once

// The sound state presets read and write, what reading a preset found, and
// what the section readers need of the controller.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/model/channel_info.h"
#include "plugin/amp/params/amp_param_model.h"

namespace OlvarenVesh {

struct PresetState {
    // Normalised values by parameter id; an absent id has no value here.
    std::map<std::uint32_t, double> values;
    // One row of 12 knob values per installed amp channel, catalogue order.
    std::vector<std::array<float, 12>> ampKnobMemory;
    // Whether a channel's row holds settings of its own.
    std::vector<bool> usedAmpChannels;
    std::array<std::string, 3> userIrPaths;
    // FileRef JSON of each capture slot, or null.
    std::array<nlohmann::json, 8> captureFiles;
    std::vector<std::int32_t> chainOrder;
};

struct PresetLoad {
    PresetState state;
    bool ampMatched = false;
    bool chainRead = false;
    std::int32_t ampChannel = -1;
    std::vector<std::int32_t> ampChannelsRead;
    // The amp section exactly as read, when its amp is not installed.
    nlohmann::json keptAmpSection;
    std::string missingAmpLabel;
    std::vector<std::string> warnings;
};

struct AmpSectionContext {
    const std::vector<vesh::ChannelInfo>& channelInfos;
    const AmpParamModel& paramModel;
    // Registered default normalised value of every sound parameter.
    const PresetState& defaults;
};

}  // namespace OlvarenVesh
