#pragma once

// Builds amp model documents ("vesh.model/1" metadata on a NAM WaveNet) with
// seeded weights. A library, so that the tests and benchmarks make their
// fixtures in-process with the same code the make-amp-model program uses.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesh::ampmodel {

enum class Topology {
    Small,   // two short layer arrays, tanh: quick to run and to compare
    Fused3,  // the 23-layer amp topology with 3 channels
    Fused8,  // the same with 8 channels
};

// "small", "fused3", "fused8"; topologyFromName is false for any other name.
const char* topologyName(Topology t);
bool topologyFromName(const std::string& name, Topology* out);

struct ModelSpec {
    std::string channelId;
    std::string displayName;  // empty: the channel id
    std::vector<std::string> knobs;
    Topology topology = Topology::Fused3;
    bool film = false;  // FiLM at conv_post and activation_pre
    std::string size = "eco";
    std::uint64_t seed = 1;
};

// The WaveNet "config" object of a topology with the given knob count.
nlohmann::json makeConfig(Topology t, int knobCount, bool film, float headScale);

// Seeded weights in the order the WaveNet reads them, scaled per part so that
// the deep topologies neither die out nor blow up. The last value is the head
// scale.
std::vector<float> makeWeights(Topology t, int knobCount, bool film, std::uint64_t seed, float* headScale);

// A complete amp model document.
nlohmann::json makeModelDocument(const ModelSpec& recipe);

}  // namespace vesh::ampmodel
