#pragma once

#include <vector>

#include "sdk/nam/dense_kernel.h"
#include "sdk/nam/eigen_types.h"

namespace nam {

// Causal dilated 1-D convolution with its own input history.
//
// y[:, t] = bias + sum over taps k of W_k * x[:, t - (K - 1 - k) * dilation]; tap 0 is the oldest input.
// Weight order in a file: for each group, for each output row of the group, for each input column of the
// group, the K taps oldest first; then the out biases when there is a bias.
class Conv1D {
public:
    Conv1D() = default;
    // Throws std::invalid_argument for non-positive sizes, groups < 1 or channels not divisible by groups
    // ("in_channels (c) must be divisible by numGroups (g)", same with "out_channels (").
    Conv1D(int inChannels, int outChannels, int kernelSize, bool bias, int dilation, int groups = 1);
    void setSize(int inChannels, int outChannels, int kernelSize, bool bias, int dilation, int groups = 1);

    long numWeights() const;
    // Reads numWeights() floats and advances the iterator; the caller checks the count first.
    void setWeights(std::vector<float>::const_iterator& weights);

    // Sizes the output and history for blocks of up to maxBlock frames and clears the history.
    void setMaxBufferSize(int maxBlock);

    // Appends numFrames input columns (inChannels rows) to the history and writes output()
    // columns 0..numFrames-1.
    void process(ConstMatrixView input, int numFrames);
    // Kernel size 1 only: the same output straight from the input, which is not kept (the history and
    // newestInput() stay as they were): for callers that never snapshot this convolution.
    void processPointwise(ConstMatrixView input, int numFrames);
    // The same, but writes the output into out (outChannels rows, column stride ldo) instead of output(),
    // adding an optional extra product term (an input mixin) in the same pass.
    void processInto(ConstMatrixView input, int numFrames, float* out, long ldo, const kernel::MatTerm* extra = nullptr);
    // One frame: the same as process() with a single column.
    void processFrame(const float* inputColumn);

    // outChannels x maxBlock; the first numFrames columns of the last process() are valid.
    const Matrix& output() const { return output_; }
    Matrix& output() { return output_; }

    // The newest input column becomes the settled column.
    void snapshotHistory();
    // Fills the whole history with the settled column (when a snapshot exists) and restarts its position.
    void restoreHistory();
    bool hasSnapshot() const { return hasSnapshot_; }
    const Eigen::VectorXf& settledColumn() const { return settled_; }
    // The most recent input column (zeros before any input).
    Eigen::VectorXf newestInput() const;

    int inChannels() const { return in_; }
    int outChannels() const { return out_; }
    int kernelSize() const { return kernel_; }
    int dilation() const { return dilation_; }
    int groups() const { return groups_; }
    bool hasBias() const { return bias_.size() > 0; }
    // Frames of past input the output depends on besides the current one.
    int historyLength() const { return (kernel_ - 1) * dilation_; }

    // Dense weights of tap k (outChannels x inChannels, zero outside the group blocks).
    const Matrix& weight(int tap) const { return weights_[static_cast<size_t>(tap)]; }
    const Eigen::VectorXf& bias() const { return bias_; }

private:
    void rewindIfNeeded(int numFrames);
    void pack();

    int in_ = 0, out_ = 0, kernel_ = 0, dilation_ = 1, groups_ = 1;
    std::vector<Matrix> weights_;
    Eigen::VectorXf bias_;
    std::vector<float> packed_;           // per tap, paddedRows(out) x in
    std::vector<kernel::MatTerm> terms_;  // kernel + 1 slots, filled per call
    Matrix history_;  // in x (historyLength + rewind span); columns [pos - historyLength, pos) are the past
    long pos_ = 0;
    Matrix output_;
    Eigen::VectorXf settled_;
    bool hasSnapshot_ = false;
    int maxBlock_ = 0;
};

}  // namespace nam
