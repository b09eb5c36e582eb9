#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/nam/dsp.h"
#include "sdk/nam/fast_kernels.h"
#include "sdk/nam/model_config.h"
#include "sdk/nam/wavenet_config.h"

namespace nam::wavenet {

class LayerArray;
class Head;

// The WaveNet of the .nam format: layer arrays of gated/ungated dilated-convolution layers with FiLM
// sites, an optional condition DSP that turns the input into the condition, an optional post-stack head.
//
// Weight order: per array its rechannel (no bias); per layer the dilated convolution (weights, biases),
// the input mixin (no bias), layer1x1 and head1x1 when active (weights, biases), the active FiLM sites in
// site order; then the array's head rechannel (biases when head_bias); then the post-stack head; last one
// float, the head scale. The condition DSP carries its own weights.
class WaveNet : public DSP {
public:
    // Throws std::runtime_error on shape mismatches or a wrong weight count
    // ("WaveNet: weight count mismatch: model expects W weights, file has N"). kernels: arrays of a
    // shape that has a specialised kernel use it on this path.
    WaveNet(const WaveNetConfig& config, std::vector<float> weights, std::unique_ptr<DSP> conditionDsp,
            double expectedSampleRate, KernelPath kernels = fastKernelPath());
    ~WaveNet() override;

    void setPrewarmOnReset(bool on) override;
    float headScale() const { return headScale_; }
    KernelPath kernelPath() const override;

    // The number of weights a config needs (head scale included), from its sizes alone; -1 when a group
    // count does not divide its channels.
    static long expectedWeightCount(const WaveNetConfig& config);

protected:
    void processBlock(float** input, float** output, int numFrames) override;
    void setMaxBufferSize(int maxBlock) override;

private:
    std::vector<std::unique_ptr<LayerArray>> arrays_;
    std::unique_ptr<Head> head_;
    std::unique_ptr<DSP> conditionDsp_;
    float headScale_ = 1.0f;
    int conditionRows_ = 1;
    Matrix input_;      // inChannels x maxBlock
    Matrix condition_;  // condition rows x maxBlock (the input itself without a condition DSP)
    Matrix headInput_;
    std::vector<std::vector<float>> condIn_, condOut_;
    std::vector<float*> condInPtr_, condOutPtr_;
};

// The "WaveNet" row of the registry: a slimmable configuration (a layer array with a "slimmable" object)
// goes to nam::slimmable_wavenet::createConfig, every other one to parseConfig.
std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double sampleRate);

}  // namespace nam::wavenet
