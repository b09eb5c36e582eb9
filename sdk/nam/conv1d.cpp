#include "sdk/nam/conv1d.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "sdk/nam/conv_shape.h"

namespace nam {

namespace {
// Extra history columns beyond the receptive field, so that the ring rewinds (one copy of the
// receptive field) only every few blocks.
long rewindSpan(int maxBlock) { return std::max<long>(4L * maxBlock, 256); }
}  // namespace

Conv1D::Conv1D(int inChannels, int outChannels, int kernelSize, bool bias, int dilation, int groups) {
    setSize(inChannels, outChannels, kernelSize, bias, dilation, groups);
}

void Conv1D::setSize(int inChannels, int outChannels, int kernelSize, bool bias, int dilation, int groups) {
    detail::checkConvShape(inChannels, outChannels, groups);
    if (kernelSize < 1) throw std::invalid_argument("kernel_size must be at least 1 (got " + std::to_string(kernelSize) + ")");
    if (dilation < 1) throw std::invalid_argument("dilation must be at least 1 (got " + std::to_string(dilation) + ")");
    // Files state sizes; bound what a few numbers can make us allocate.
    if (static_cast<long long>(inChannels) * outChannels > (1LL << 24))
        throw std::invalid_argument("convolution too large: " + std::to_string(inChannels) + " -> " +
                                    std::to_string(outChannels) + " channels");
    const long long span = static_cast<long long>(kernelSize - 1) * dilation;
    if (span > (1LL << 20) || span * inChannels > (1LL << 26))
        throw std::invalid_argument("convolution reaches too far back: kernel " + std::to_string(kernelSize) +
                                    ", dilation " + std::to_string(dilation));
    in_ = inChannels, out_ = outChannels, kernel_ = kernelSize, dilation_ = dilation, groups_ = groups;
    weights_.assign(static_cast<size_t>(kernel_), Matrix::Zero(out_, in_));
    bias_ = bias ? Eigen::VectorXf::Zero(out_) : Eigen::VectorXf();
    settled_ = Eigen::VectorXf::Zero(in_);
    hasSnapshot_ = false;
    pack();
    setMaxBufferSize(maxBlock_ > 0 ? maxBlock_ : 1);
}

long Conv1D::numWeights() const {
    return static_cast<long>(kernel_) * (out_ / groups_) * (in_ / groups_) * groups_ + bias_.size();
}

void Conv1D::setWeights(std::vector<float>::const_iterator& w) {
    const int gi = in_ / groups_, go = out_ / groups_;
    for (int g = 0; g < groups_; ++g)
        for (int r = 0; r < go; ++r)
            for (int c = 0; c < gi; ++c)
                for (int k = 0; k < kernel_; ++k) weights_[static_cast<size_t>(k)](g * go + r, g * gi + c) = *w++;
    for (Eigen::Index i = 0; i < bias_.size(); ++i) bias_(i) = *w++;
    pack();
}

void Conv1D::pack() {
    const int ldw = kernel::paddedRows(out_);
    packed_.assign(static_cast<size_t>(kernel_) * ldw * in_, 0.0f);
    for (int k = 0; k < kernel_; ++k)
        for (int c = 0; c < in_; ++c)
            for (int r = 0; r < out_; ++r)
                packed_[(static_cast<size_t>(k) * in_ + c) * ldw + r] = weights_[static_cast<size_t>(k)](r, c);
    terms_.resize(static_cast<size_t>(kernel_) + 1);
}

void Conv1D::setMaxBufferSize(int maxBlock) {
    maxBlock_ = std::max(1, maxBlock);
    history_ = Matrix::Zero(in_, historyLength() + rewindSpan(maxBlock_));
    pos_ = historyLength();
    output_ = Matrix::Zero(out_, maxBlock_);
}

void Conv1D::rewindIfNeeded(int numFrames) {
    if (pos_ + numFrames <= history_.cols()) return;
    const long h = historyLength();
    // Columns are contiguous; the two ranges may overlap when the history is long.
    if (h > 0) std::memmove(history_.data(), history_.data() + (pos_ - h) * in_, sizeof(float) * static_cast<size_t>(h * in_));
    pos_ = h;
}

void Conv1D::process(ConstMatrixView input, int numFrames) { processInto(input, numFrames, output_.data(), out_); }

void Conv1D::processInto(ConstMatrixView input, int numFrames, float* out, long ldo, const kernel::MatTerm* extra) {
    if (numFrames <= 0) return;
    rewindIfNeeded(numFrames);
    history_.middleCols(pos_, numFrames) = input.leftCols(numFrames);
    const long ldw = kernel::paddedRows(out_);
    int count = 0;
    for (int k = 0; k < kernel_; ++k) {
        const long start = pos_ - static_cast<long>(kernel_ - 1 - k) * dilation_;
        terms_[static_cast<size_t>(count++)] = {packed_.data() + static_cast<size_t>(k) * ldw * in_, in_,
                                                history_.data() + start * in_, in_};
    }
    if (extra) terms_[static_cast<size_t>(count++)] = *extra;
    kernel::denseForward(out_, numFrames, terms_.data(), count, bias_.size() > 0 ? bias_.data() : nullptr, nullptr, 0,
                         out, ldo);
    pos_ += numFrames;
}

void Conv1D::processPointwise(ConstMatrixView input, int numFrames) {
    if (kernel_ != 1) return process(input, numFrames);
    if (numFrames <= 0) return;
    const kernel::MatTerm t{packed_.data(), in_, input.data(), input.outerStride()};
    kernel::denseForward(out_, numFrames, &t, 1, bias_.size() > 0 ? bias_.data() : nullptr, nullptr, 0, output_.data(),
                         out_);
}

void Conv1D::processFrame(const float* inputColumn) {
    process(Eigen::Map<const Matrix>(inputColumn, in_, 1), 1);
}

Eigen::VectorXf Conv1D::newestInput() const {
    if (pos_ <= 0) return Eigen::VectorXf::Zero(in_);
    return history_.col(pos_ - 1);
}

void Conv1D::snapshotHistory() {
    settled_ = newestInput();
    hasSnapshot_ = true;
}

void Conv1D::restoreHistory() {
    const long h = historyLength();
    pos_ = h;
    if (!hasSnapshot_) return;
    // The newest input lives at pos_ - 1; every column the next frames can reach holds the settled state.
    for (long c = 0; c < h; ++c) history_.col(c) = settled_;
    if (h == 0 && history_.cols() > 0) {
        // Kernel 1: nothing of the past is read; keep newestInput() meaningful.
        pos_ = 1;
        history_.col(0) = settled_;
    }
}

}  // namespace nam
