#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/nam/activations.h"
#include "sdk/nam/conv1d.h"
#include "sdk/nam/dsp.h"
#include "sdk/nam/eigen_types.h"
#include "sdk/nam/model_config.h"

namespace nam::convnet {

// A parsed "ConvNet" config: "channels", "dilations", "batchnorm", "activation", optional "groups"
// (default 1), "in_channels" and "out_channels" (default 1).
struct ConvNetConfig : ModelConfig {
    int inChannels = 1;
    int outChannels = 1;
    int channels = 1;
    std::vector<int> dilations;
    bool batchnorm = false;
    int groups = 1;
    nlohmann::json activation;  // a name or an activation object

    // Weights the sizes call for, without allocating; -1 when a group count does not divide its channels.
    long long expectedWeightCount() const;
    std::unique_ptr<DSP> create(std::vector<float> weights, double sampleRate) override;
};

// Inference-time batch normalisation as a per-channel scale and offset:
// y = x * weight / sqrt(eps + running_var) + (bias - scale * running_mean).
// Weight order: running mean, running variance, weight, bias (one per channel each), then eps.
struct BatchNorm {
    Eigen::VectorXf scale, offset;
    static constexpr long weightCount(int channels) { return 4L * channels + 1; }
    void setWeights(int channels, std::vector<float>::const_iterator& weights);
};

// Reads a block's bias-free kernel-2 convolution weights and its batch norm (file order), and returns the
// convolution weights with the norm folded in (each output row scaled) followed by the offsets as biases,
// in the order Conv1D::setWeights reads for a convolution with bias. The folded block costs nothing
// beyond the convolution; it rounds differently from scaling afterwards only in the last bits.
std::vector<float> foldBatchNorm(int inChannels, int channels, int groups, std::vector<float>::const_iterator& weights);

// Blocks of a kernel-2 dilated convolution (bias only without batch norm), optional batch norm and an
// activation, then one dense head per output channel (channels weights and a bias each).
class ConvNet : public DSP {
public:
    // Throws std::runtime_error on a wrong weight count
    // ("ConvNet: weight count mismatch: model expects W weights, file has N").
    ConvNet(const ConvNetConfig& config, const std::vector<float>& weights, double expectedSampleRate);
    ~ConvNet() override;

    // 1 + the sum of the dilations.
    int receptiveField() const { return receptiveField_; }

protected:
    void processBlock(float** input, float** output, int numFrames) override;
    void setMaxBufferSize(int maxBlock) override;

private:

    std::vector<Conv1D> blocks_;  // batch norm folded in
    activations::Activation::Ptr activation_;
    Matrix headWeight_;               // outChannels x channels
    std::vector<float> headPacked_;   // the same, paddedRows(outChannels) x channels for the dense kernel
    Eigen::VectorXf headBias_;
    Matrix input_;       // inChannels x maxBlock
    Matrix headOut_;     // outChannels x maxBlock
    int receptiveField_ = 1;
};

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double sampleRate);

}  // namespace nam::convnet
