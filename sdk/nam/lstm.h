#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/nam/dsp.h"
#include "sdk/nam/model_config.h"

namespace nam::lstm {

// A parsed "LSTM" config: "num_layers", "input_size", "hidden_size", optional "in_channels" (must equal
// input_size) and "out_channels" (default 1).
struct LSTMConfig : ModelConfig {
    int numLayers = 1;
    int inputSize = 1;
    int hiddenSize = 1;
    int outChannels = 1;

    // Weights the sizes call for; computed without allocating anything.
    long long expectedWeightCount() const;
    std::unique_ptr<DSP> create(std::vector<float> weights, double sampleRate) override;
};

// Stacked LSTM cells and a dense head, one sample at a time.
//
// Weight order, per layer: the gate matrix (4H rows in gate order input, forget, cell, output; each row
// the layer's inputs then the H hidden values, row by row), the 4H gate biases, the initial hidden state
// (H), the initial cell state (H); then the head (outChannels rows of H) and its outChannels biases.
// reset() returns the cells to the initial state of the file.
class LSTM : public DSP {
public:
    // Throws std::runtime_error on a wrong weight count
    // ("LSTM: weight count mismatch: model expects W weights, file has N").
    LSTM(const LSTMConfig& config, const std::vector<float>& weights, double expectedSampleRate);
    ~LSTM() override;

    int hiddenSize() const { return hidden_; }
    // One input and 8 to 32 hidden values run on a specialised kernel when the CPU allows it.
    KernelPath kernelPath() const override { return fast_.empty() ? KernelPath::Generic : fastPath_; }
    int numLayers() const { return numLayers_; }

protected:
    void processBlock(float** input, float** output, int numFrames) override;
    void setMaxBufferSize(int maxBlock) override;

private:
    struct Cell;
    struct FastCell;
    void restoreInitialState();
    void step(float** input, float** output, int frame);
    void buildFast();
    void processFast(float** input, float** output, int numFrames);

    int hidden_ = 1;
    int numLayers_ = 1;
    std::vector<Cell> cells_;
    std::vector<float> headWeight_;  // outChannels x H, row by row
    std::vector<float> headBias_;
    std::vector<float> scratch_;     // tanh of the cell state: H values, zero padded to a multiple of 8
    std::vector<FastCell> fast_;     // empty on the generic path
    KernelPath fastPath_ = KernelPath::Generic;
    std::vector<float> sequence_[2];  // hidden states of a block, padded x maxBlock, alternating by layer
    std::vector<float> headPacked_, headOut_;
    std::vector<float> headRow_;      // the head of one output channel, padded
};

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double sampleRate);

}  // namespace nam::lstm
