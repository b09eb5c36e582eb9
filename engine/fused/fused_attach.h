#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/model/fused_net.h"
#include "engine/model/parametric_wavenet.h"

namespace vesh {

// The fused network for a model's configuration and whole weight list (the
// list the generic graph consumes), or null with the reason in *why (why may
// be null). The configuration is judged before the processor.
std::unique_ptr<FusedNet> makeFusedNet(const nlohmann::json& config, const std::vector<float>& weights,
                                       std::string* why);
// The same, judged for a processor that has (or lacks) AVX2 and FMA.
std::unique_ptr<FusedNet> makeFusedNet(const nlohmann::json& config, const std::vector<float>& weights,
                                       std::string* why, bool cpuHasAvx2Fma);

// Gives a built model its fused network, made from the same configuration
// and weights; true when one is attached afterwards. The network is sized
// for the model's block, takes the model's current knobs and, with prewarm,
// settles. The environment variable VESH_DISABLE_FUSED, whatever its value,
// refuses every attach. why may be null.
bool attachFusedKernel(ParametricWaveNet& model, const nlohmann::json& config, const std::vector<float>& weights,
                       std::string* why, bool prewarm);

}  // namespace vesh
