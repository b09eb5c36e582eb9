#include "sdk/nam/wavenet_fast_layers.h"

#include <algorithm>
#include <cstring>

#include "sdk/nam/wavenet_layer.h"

namespace nam::wavenet {

namespace {

constexpr int kChannels[] = {2, 3, 4, 6, 8, 12, 16, 24};

// Spare frames beyond each ring's history. A ring copies every frame it writes into its last
// history + maxBlock frames to the same place `shift` = spare - maxBlock frames earlier, as it writes it, and
// jumps back by `shift` when a block would run past its end: the history is then already in place, so no
// block carries a copy of a whole history. The spare keeps the copies clear of the frames a block still
// reads (at least 2 * history + 3 * maxBlock).
long spareFrames(int maxBlock, long history) { return std::max({4L * maxBlock, 256L, 2 * history + 3L * maxBlock}); }

bool activationCode(const activations::ActivationConfig& a, int* code, float* slope) {
    switch (a.type) {
        case activations::ActivationType::Tanh: *code = 0, *slope = 0.0f; return true;
        case activations::ActivationType::ReLU: *code = 1, *slope = 0.0f; return true;
        case activations::ActivationType::LeakyReLU: *code = 2, *slope = a.negativeSlope.value_or(0.01f); return true;
        default: return false;
    }
}

}  // namespace

bool FastLayers::supports(const LayerArrayParams& p) {
    if (std::find(std::begin(kChannels), std::end(kChannels), p.channels) == std::end(kChannels)) return false;
    if (p.conditionSize != 1 || p.bottleneck != p.channels || p.groupsInput != 1 || p.groupsInputMixin != 1) return false;
    if (!p.layer1x1.active || p.layer1x1.groups != 1 || p.head1x1.active) return false;
    for (const FiLMParams* f : {&p.convPreFilm, &p.convPostFilm, &p.inputMixinPreFilm, &p.inputMixinPostFilm,
                                &p.activationPreFilm, &p.activationPostFilm, &p.layer1x1PostFilm, &p.head1x1PostFilm})
        if (f->active) return false;
    for (size_t l = 0; l < p.numLayers(); ++l) {
        int code;
        float slope;
        if (!activationCode(p.activations[l], &code, &slope)) return false;
        const bool sigmoidGate = p.gatingModes[l] == GatingMode::Gated &&
                                 p.secondaryActivations[l].type == activations::ActivationType::Sigmoid;
        if (p.gatingModes[l] != GatingMode::None && !(sigmoidGate && p.channels >= 8)) return false;
    }
    return p.numLayers() > 0;
}

FastLayers::FastLayers(const LayerArrayParams& p, std::vector<Layer>& layers, bool avx512)
    : channels_(p.channels), padded_(fastLayerPadding(p.channels, avx512)), avx512_(avx512), rows_(avx512 && p.channels <= 8) {
    const int c = channels_, pd = padded_;
    auto blocks = [&](size_t l) { return p.gatingModes[l] == GatingMode::Gated ? 2 : 1; };  // convolution row blocks
    size_t total = 0;
    for (size_t l = 0; l < layers.size(); ++l)
        total += static_cast<size_t>(pd) * (blocks(l) * (static_cast<size_t>(p.kernelSizes[l]) * c + 2) + c + 1);
    weights_.assign(total, 0.0f);
    float* w = weights_.data();
    for (size_t l = 0; l < layers.size(); ++l) {
        Layer& layer = layers[l];
        FastLayerView v{};
        v.kernel = p.kernelSizes[l];
        v.dilation = p.dilations[l];
        v.gated = blocks(l) == 2;
        activationCode(p.activations[l], &v.activation, &v.slope);
        const Conv1D& conv = layer.conv();
        // Convolution row q of a gated layer: the primary block for q < c, the gate's block after it.
        const int rows = blocks(l) * c, cp = blocks(l) * pd;
        auto at = [&](int q) { return q < c ? q : pd + q - c; };
        float* convW = w;
        for (int k = 0; k < v.kernel; ++k)
            for (int d = 0; d < c; ++d)
                for (int q = 0; q < rows; ++q) convW[(static_cast<size_t>(k) * c + d) * cp + at(q)] = conv.weight(k)(q, d);
        w += static_cast<size_t>(v.kernel) * c * cp;
        float* mix = w;
        for (int q = 0; q < rows; ++q) mix[at(q)] = layer.mixin().weight()(q, 0);
        w += cp;
        float* bias = w;
        for (int q = 0; q < rows; ++q) bias[at(q)] = conv.bias()(q);
        w += cp;
        float* w1 = w;
        const Conv1x1& one = *layer.layer1x1();
        for (int d = 0; d < c; ++d)
            for (int r = 0; r < c; ++r) w1[static_cast<size_t>(d) * pd + r] = one.weight()(r, d);
        w += static_cast<size_t>(c) * pd;
        float* b1 = w;
        for (int r = 0; r < c; ++r) b1[r] = one.bias()(r);
        w += pd;
        v.conv = convW, v.mix = mix, v.bias = bias, v.w1 = w1, v.b1 = b1;
        views_.push_back(v);
    }
    rings_.resize(views_.size());
    for (size_t l = 0; l < views_.size(); ++l)
        rings_[l].history = static_cast<long>(views_[l].kernel - 1) * views_[l].dilation;
    setMaxBufferSize(1);
}

void FastLayers::setMaxBufferSize(int maxBlock) {
    maxBlock_ = std::max(1, maxBlock);
    for (Ring& r : rings_) {
        const long spare = spareFrames(maxBlock_, r.history);
        r.length = r.history + spare;
        r.shift = spare - maxBlock_;
        r.data.assign(static_cast<size_t>(padded_) * static_cast<size_t>(r.length), 0.0f);
        r.pos = r.history;
    }
    head_.assign(static_cast<size_t>(padded_) * maxBlock_, 0.0f);
    last_.assign(static_cast<size_t>(padded_) * maxBlock_, 0.0f);
    cond_.assign(static_cast<size_t>(maxBlock_), 0.0f);
    output_ = Matrix::Zero(channels_, maxBlock_);
}

void FastLayers::rewind(Ring& ring, int n) const {
    if (ring.pos + n > ring.length) ring.pos -= ring.shift;
}

void FastLayers::advance(Ring& ring, int n) const {
    const long from = std::max(ring.pos, ring.shift), to = ring.pos + n;
    if (from < to && ring.history > 0) {
        const auto count = static_cast<size_t>(to - from);
        if (rows_) {
            for (int d = 0; d < channels_; ++d) {
                float* row = ring.data.data() + d * ring.length;
                std::memcpy(row + from - ring.shift, row + from, sizeof(float) * count);
            }
        } else {
            float* data = ring.data.data();
            std::memcpy(data + (from - ring.shift) * padded_, data + from * padded_, sizeof(float) * count * padded_);
        }
    }
    ring.pos = to;
}

void FastLayers::processRows(ConstMatrixView input, const Matrix* previousHead, MatrixView headAccum, int n) {
    // Transposes through raw pointers: Eigen's checked element access costs more than the copies.
    const int c = channels_;
    const long mb = maxBlock_, ldh = headAccum.outerStride(), ldi = input.outerStride();
    float* acc = headAccum.data();
    const float* in = input.data();
    float* head = head_.data();
    Ring& first = rings_.front();
    float* x = first.data.data() + first.pos;
    const float* prev = previousHead ? previousHead->data() : nullptr;
    const long ldp = previousHead ? previousHead->rows() : 0;
    for (int d = 0; d < c; ++d)
        for (int j = 0; j < n; ++j) {
            head[d * mb + j] = prev ? prev[j * ldp + d] : 0.0f;
            x[d * first.length + j] = in[j * ldi + d];
        }
    for (size_t l = 0; l < views_.size(); ++l) {
        Ring& ring = rings_[l];
        FastRowsIo io{ring.data.data() + ring.pos, ring.length, last_.data(), mb, head_.data(), mb};
        if (l + 1 < rings_.size()) io.y = rings_[l + 1].data.data() + rings_[l + 1].pos, io.yStride = rings_[l + 1].length;
        runFastRowsLayerAvx512(c, views_[l], io, cond_.data(), n);
    }
    for (Ring& r : rings_) advance(r, n);
    float* out = output_.data();
    const float* last = last_.data();
    for (int j = 0; j < n; ++j)
        for (int d = 0; d < c; ++d) acc[j * ldh + d] = head[d * mb + j], out[j * c + d] = last[d * mb + j];
}

void FastLayers::process(ConstMatrixView input, const float* condition, long condStride, const Matrix* previousHead,
                         MatrixView headAccum, int n) {
    const int c = channels_, pd = padded_;
    for (int j = 0; j < n; ++j) cond_[static_cast<size_t>(j)] = condition[j * condStride];
    for (Ring& r : rings_) rewind(r, n);
    if (rows_) return processRows(input, previousHead, headAccum, n);
    if (previousHead)
        copyFramesAvx2(c, previousHead->data(), previousHead->rows(), head_.data(), pd, n);
    else
        std::fill(head_.begin(), head_.begin() + static_cast<long>(pd) * n, 0.0f);
    copyFramesAvx2(c, input.data(), input.outerStride(), rings_.front().data.data() + rings_.front().pos * pd, pd, n);
    for (size_t l = 0; l < views_.size(); ++l) {
        Ring& in = rings_[l];
        float* y = l + 1 < rings_.size() ? rings_[l + 1].data.data() + rings_[l + 1].pos * pd : last_.data();
        const float* x = in.data.data() + in.pos * pd;
        if (avx512_)
            runFastLayerAvx512(c, views_[l], x, cond_.data(), y, head_.data(), n);
        else
            runFastLayerAvx2(c, views_[l], x, cond_.data(), y, head_.data(), n);
    }
    for (Ring& r : rings_) advance(r, n);
    copyFramesAvx2(c, head_.data(), pd, headAccum.data(), headAccum.outerStride(), n);
    copyFramesAvx2(c, last_.data(), pd, output_.data(), c, n);
}

}  // namespace nam::wavenet
