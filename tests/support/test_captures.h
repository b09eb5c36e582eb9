#pragma once

// Small .nam documents that tests build instead of reading files.

#include <nlohmann/json.hpp>

namespace vesh::test {

// A one-channel WaveNet that passes its input through (the trainer's minimal
// identity model); at a rate other than the host's it plays through the rate
// bridge, so it has a latency.
inline nlohmann::json identityWaveNet(double sampleRate = 48000.0) {
    nlohmann::json doc = nlohmann::json::parse(R"({
        "version": "0.7.0",
        "architecture": "WaveNet",
        "config": {
            "layers": [{"input_size": 1, "condition_size": 1, "channels": 1, "kernel_size": 1, "dilations": [1],
                        "activation": "ReLU", "gated": false,
                        "head": {"out_channels": 1, "kernel_size": 1, "bias": true}}],
            "head": null, "head_scale": 1.0},
        "weights": [1.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, -1.0, 1.0]
    })");
    doc["sample_rate"] = sampleRate;
    return doc;
}

}  // namespace vesh::test
