#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/nam/dsp.h"
#include "sdk/nam/model_config.h"

namespace nam::linear {

// FIR filter: y[t] = bias + sum_k w[k] x[t - k] (weights newest tap first, then the bias when enabled).
class Linear : public DSP {
public:
    // Throws std::runtime_error on a weight count other than receptiveField (+1 with bias).
    Linear(int receptiveField, bool bias, const std::vector<float>& weights, double expectedSampleRate);
    bool adaptsToAnySampleRate() const override { return hasExpectedSampleRate(); }
    int receptiveField() const { return static_cast<int>(taps_.size()); }

protected:
    void processBlock(float** input, float** output, int numFrames) override;
    void setMaxBufferSize(int maxBlock) override;

private:
    std::vector<float> taps_;     // oldest tap first
    float bias_ = 0.0f;
    std::vector<float> history_;  // receptiveField - 1 past samples, then the current block
};

struct LinearConfig : ModelConfig {
    int receptiveField = 1;
    bool bias = false;
    std::unique_ptr<DSP> create(std::vector<float> weights, double sampleRate) override;
};

// "receptive_field" (integer >= 1) and "bias" (boolean).
std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double sampleRate);

}  // namespace nam::linear
