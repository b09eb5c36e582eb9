/*
 * Splits a convolution over audio and knobs into a per-sample audio product and a per-block
 * constant term. Weights are loaded first, then the knobs are folded into the term, and process()
 * adds that term to the scaled audio. For a knob move, beginRamp() fills one term column per
 * sample, process() reads those columns, and endRamp() makes the target the steady term.
 */
#include "engine/model/cond_conv1x1.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vesh {

CondConv1x1::CondConv1x1(int in, int out, bool bias, int groups)
    : in_(in), out_(out), groups_(groups), hasBias_(bias) {
    if (in <= 0 || out <= 0) throw std::runtime_error("ParametricWaveNet: bad conv size");
    if (groups < 1)
        throw std::runtime_error("ParametricWaveNet: condition conv groups must be at least 1 (got " +
                                 std::to_string(groups) + ")");
    if (in % groups != 0 || out % groups != 0)
        throw std::runtime_error("ParametricWaveNet: grouped condition conv: channels (" + std::to_string(in) +
                                 " -> " + std::to_string(out) + ") not divisible by groups " +
                                 std::to_string(groups));
    // Stored dense even when grouped, so the other methods can ignore groups; entries outside the
    // group blocks stay zero.
    weight_ = nam::Matrix::Zero(out, in);
    bias_ = Eigen::VectorXf::Zero(bias ? out : 0);
    audio_.assign(static_cast<size_t>(out), 0.0f);
    term_.assign(static_cast<size_t>(out), 0.0f);
    newTerm_.assign(static_cast<size_t>(out), 0.0f);
}

long CondConv1x1::numWeights() const {
    // With 4 inputs, 8 outputs, 2 groups and a bias this gives 8 * 2 + 8 = 24, the number
    // setWeights() consumes.
    return static_cast<long>(out_) * (in_ / groups_) + (hasBias_ ? out_ : 0);
}

// Reads group by group, row by row, then the bias, and leaves the iterator behind the last value
// used. The caller must have numWeights() values left. The term is not recomputed here, so
// setKnobs() has to follow.
void CondConv1x1::setWeights(std::vector<float>::const_iterator& weights) {
    const int outPerGroup = out_ / groups_;
    const int inPerGroup = in_ / groups_;
    for (int g = 0; g < groups_; ++g)
        for (int r = 0; r < outPerGroup; ++r)
            for (int c = 0; c < inPerGroup; ++c) weight_(g * outPerGroup + r, g * inPerGroup + c) = *weights++;
    if (hasBias_)
        for (int r = 0; r < out_; ++r) bias_(r) = *weights++;
    for (int r = 0; r < out_; ++r) audio_[static_cast<size_t>(r)] = weight_(r, 0);
}

void CondConv1x1::prepare(int maxBlock) {
    maxBlock_ = maxBlock < 1 ? 1 : maxBlock;
    ramp_.assign(static_cast<size_t>(out_) * static_cast<size_t>(maxBlock_), 0.0f);
    rampActive_ = false;
}

void CondConv1x1::computeTerm(const float* knobs, float* dst) const {
    for (int r = 0; r < out_; ++r) {
        double acc = hasBias_ ? static_cast<double>(bias_(r)) : 0.0;
        // Column 0 is the audio weight, applied per sample in process(), so knob c - 1 pairs with
        // column c.
        for (int c = 1; c < in_; ++c) acc += static_cast<double>(weight_(r, c)) * static_cast<double>(knobs[c - 1]);
        dst[r] = static_cast<float>(acc);
    }
}

void CondConv1x1::setKnobs(const float* knobs) {
    computeTerm(knobs, term_.data());
    rampActive_ = false;
}

// Needs 1 <= n <= the prepared block size, since n divides and sizes the writes. For n = 4 the
// fractions are 0.25, 0.5, 0.75 and 1. term_ keeps the starting value until endRamp().
void CondConv1x1::beginRamp(const float* newKnobs, int n) {
    computeTerm(newKnobs, newTerm_.data());
    const float inv = 1.0f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        const float f = static_cast<float>(i + 1) * inv;
        float* col = ramp_.data() + static_cast<long>(i) * out_;
        for (int r = 0; r < out_; ++r) {
            const float delta = newTerm_[static_cast<size_t>(r)] - term_[static_cast<size_t>(r)];
            const float step = delta * f;
            col[r] = step + term_[static_cast<size_t>(r)];
        }
    }
    rampActive_ = true;
}

// Copies the computed target rather than the last ramp column, so rounding in the interpolation
// doesn't carry into later blocks.
void CondConv1x1::endRamp() {
    std::copy(newTerm_.begin(), newTerm_.end(), term_.begin());
    rampActive_ = false;
}

void CondConv1x1::process(const float* x, int n, float* out, long outStride, int row0, int rows) const {
    const float* w = audio_.data() + row0;
    for (int i = 0; i < n; ++i) {
        const float* t = termColumn(i) + row0;
        float* o = out + static_cast<long>(i) * outStride;
        const float xi = x[i];
        for (int r = 0; r < rows; ++r) {
            const float p = xi * w[r];
            o[r] = p + t[r];
        }
    }
}

}  // namespace vesh
