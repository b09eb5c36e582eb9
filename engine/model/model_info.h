/*
 * Plain record that carries one model's identity, config, weights and knob list from the parser to
 * the network builder; it holds data and leaves every check to the code around it.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/model/channel_info.h"

namespace vesh {

// One parsed amp model file.
struct ModelInfo {
    std::filesystem::path path;
    std::string version;
    nlohmann::json config;
    std::vector<float> weights;
    double sampleRate = 48000.0;
    std::string channelId;
    std::string displayName;
    std::string ampId;
    std::string ampDisplayName;
    std::string channelDisplayName;
    std::int32_t order = 0;
    std::string size;
    std::vector<KnobInfo> knobs;
    float inputGainDb = 0.0f;
};

}  // namespace vesh
