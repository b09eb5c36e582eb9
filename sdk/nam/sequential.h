#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/nam/dsp.h"
#include "sdk/nam/model_config.h"

namespace nam::sequential {

// Models applied one after the other: each model's outputs are the next one's inputs. The receptive
// field is 1 + the sum of (receptive field - 1) over the models; the prewarm length is the sum of theirs,
// and the whole chain is prewarmed together.
class Sequential : public DSP {
public:
    // Throws std::runtime_error when the list is empty, the channel counts of neighbours differ
    // ("Sequential: channel mismatch between models 0 and 1 (2 output channels versus 1 input channels)")
    // or two models state different sample rates.
    Sequential(std::vector<std::unique_ptr<DSP>> models, double expectedSampleRate);
    ~Sequential() override;

    void reset(double sampleRate, int maxBlock) override;
    int prewarmSamples() const override;
    void setPrewarmOnReset(bool on) override;
    // True when every model does.
    bool adaptsToAnySampleRate() const override;
    // True when some model does.
    KernelPath kernelPath() const override;

    size_t numModels() const { return models_.size(); }
    const DSP& model(size_t i) const { return *models_[i]; }

protected:
    void processBlock(float** input, float** output, int numFrames) override;
    void setMaxBufferSize(int maxBlock) override;

private:

    std::vector<std::unique_ptr<DSP>> models_;
    std::vector<std::vector<float>> stages_;         // outputs of every model but the last, channels x block
    std::vector<std::vector<float*>> stagePtr_;
};

// The "config" of a "Sequential": {"models": [entry, ...]} ("layers" is read the same way). An entry is a
// model ({"architecture" or "name", "config", optional "version", "sample_rate", "weights"}) or an object
// holding one under "model". A model without "weights" of its own takes its share of the top-level
// "weights", which hold the weights of those models concatenated in order.
struct SequentialConfig : ModelConfig {
    nlohmann::json models;
    // Top-level weights the models take (those without weights of their own); -1 when unknown.
    long long expectedWeightCount(double sampleRate) const;
    std::unique_ptr<DSP> create(std::vector<float> weights, double sampleRate) override;
};

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double sampleRate);

}  // namespace nam::sequential
