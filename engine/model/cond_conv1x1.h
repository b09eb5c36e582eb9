#pragma once

#include <vector>

#include "sdk/nam/eigen_types.h"

namespace vesh {

// A 1x1 convolution over the condition [audio, knob 1, ..., knob P]. The knob
// columns change only between blocks, so they are folded with the bias into
// one term per output row; at run time a row costs x * W(r, 0) + term(r).
// During a knob ramp the term moves per sample through the ramp buffer.
class CondConv1x1 {
public:
    // Throws std::runtime_error ("ParametricWaveNet: ...") for non-positive
    // sizes, groups < 1, or channels not divisible by groups.
    CondConv1x1(int in, int out, bool bias, int groups);

    int inChannels() const { return in_; }
    int outChannels() const { return out_; }
    int groups() const { return groups_; }
    bool hasBias() const { return hasBias_; }

    long numWeights() const;
    void setWeights(std::vector<float>::const_iterator& weights);

    // Ramp buffer for blocks of up to maxBlock samples; clears the ramp.
    void prepare(int maxBlock);

    // term(r) = bias(r) + sum over c >= 1 of W(r, c) * knobs[c - 1], summed in
    // double and rounded once. Ends any ramp.
    void setKnobs(const float* knobs);
    // Fills the ramp buffer for n samples towards the term of newKnobs.
    void beginRamp(const float* newKnobs, int n);
    // The target term becomes the term.
    void endRamp();

    // Term of output row r (0..out-1) for sample i of the block.
    const float* termColumn(int i) const { return rampActive_ ? ramp_.data() + static_cast<long>(i) * out_ : term_.data(); }
    bool rampActive() const { return rampActive_; }

    // out(r, i) = x[i] * W(r, 0) + term(r) for rows [row0, row0 + rows), into
    // a block with column stride outStride.
    void process(const float* x, int n, float* out, long outStride, int row0, int rows) const;
    void process(const float* x, int n, float* out, long outStride) const { process(x, n, out, outStride, 0, out_); }

    const nam::Matrix& weight() const { return weight_; }
    const Eigen::VectorXf& bias() const { return bias_; }
    const std::vector<float>& term() const { return term_; }
    const float* audioWeights() const { return audio_.data(); }

private:
    void computeTerm(const float* knobs, float* dst) const;

    int in_, out_, groups_;
    bool hasBias_;
    nam::Matrix weight_;       // out x in; zero outside the group blocks
    Eigen::VectorXf bias_;     // out
    std::vector<float> audio_; // column 0 of weight_, contiguous
    std::vector<float> term_;
    std::vector<float> newTerm_;
    std::vector<float> ramp_;  // out x maxBlock, one column per sample
    int maxBlock_ = 0;
    bool rampActive_ = false;
};

}  // namespace vesh
