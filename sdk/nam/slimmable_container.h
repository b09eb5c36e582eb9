#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/nam/dsp.h"
#include "sdk/nam/model_config.h"
#include "sdk/nam/slimmable.h"

namespace nam::container {

struct Submodel {
    double maxValue = 1.0;  // this model serves sizes below maxValue (the last one everything above)
    std::unique_ptr<DSP> model;
};

// Complete models of one capture at several sizes; the size picks one and only that one runs. Channel
// counts, prewarm length and the any-rate answer are those of the active model. Default: the last
// (largest) model.
class SlimmableContainer : public DSP, public SlimmableModel {
public:
    // Throws std::runtime_error when the list is empty, its max_values do not ascend, the last is below 1,
    // or the models disagree in sample rate or channel counts.
    SlimmableContainer(std::vector<Submodel> submodels, double expectedSampleRate);
    ~SlimmableContainer() override;

    void reset(double sampleRate, int maxBlock) override;
    void prewarm() override;
    int prewarmSamples() const override;
    void setPrewarmOnReset(bool on) override;
    bool adaptsToAnySampleRate() const override;
    KernelPath kernelPath() const override;
    // The first model whose max_value lies above the size (clamped to 0..1), else the last. A change of
    // model resets the new one at the current rate and block size (prewarming it when the switch is on).
    void setSlimmableSize(double size) override;

    size_t activeIndex() const { return active_; }
    size_t numSubmodels() const { return submodels_.size(); }
    const DSP& submodel(size_t i) const { return *submodels_[i].model; }

protected:
    void processBlock(float** input, float** output, int numFrames) override;

private:
    std::vector<Submodel> submodels_;
    size_t active_ = 0;
};

// The "config" of a "SlimmableContainer": {"submodels": [{"max_value": v, "model": {complete .nam
// document}}, ...]}. The container's own "weights" are not used.
struct ContainerConfig : ModelConfig {
    nlohmann::json submodels;
    std::unique_ptr<DSP> create(std::vector<float> weights, double sampleRate) override;
};

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double sampleRate);

}  // namespace nam::container
