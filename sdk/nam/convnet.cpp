#include "sdk/nam/convnet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "sdk/nam/config_fields.h"
#include "sdk/nam/conv_shape.h"
#include "sdk/nam/dense_kernel.h"

namespace nam::convnet {

namespace {

constexpr int kMaxChannels = 4096;
constexpr int kMaxBlocks = 256;
// The receptive field is the sum of the dilations; keep it, and the history it needs, bounded.
constexpr int kMaxDilation = 1 << 20;
constexpr int kMaxChannelsInOut = 64;

}  // namespace

long long ConvNetConfig::expectedWeightCount() const {
    if (groups < 1 || inChannels % groups != 0 || channels % groups != 0) return -1;
    const long long ch = channels, g = groups;
    long long n = 0;
    for (size_t i = 0; i < dilations.size(); ++i) {
        const long long in = i == 0 ? inChannels : channels;
        n += 2 * (ch / g) * (in / g) * g;
        n += batchnorm ? BatchNorm::weightCount(channels) : ch;
    }
    return n + static_cast<long long>(outChannels) * (ch + 1);
}

std::unique_ptr<DSP> ConvNetConfig::create(std::vector<float> weights, double sampleRate) {
    return std::make_unique<ConvNet>(*this, weights, sampleRate);
}

void BatchNorm::setWeights(int channels, std::vector<float>::const_iterator& w) {
    const auto mean = w;
    const auto var = w + channels;
    const auto weight = w + 2L * channels;
    const auto bias = w + 3L * channels;
    const float eps = w[4L * channels];
    scale.resize(channels);
    offset.resize(channels);
    for (int i = 0; i < channels; ++i) {
        scale(i) = weight[i] / std::sqrt(eps + var[i]);
        offset(i) = bias[i] - scale(i) * mean[i];
    }
    w += weightCount(channels);
}

std::vector<float> foldBatchNorm(int inChannels, int channels, int groups, std::vector<float>::const_iterator& w) {
    const int gi = inChannels / groups, go = channels / groups;
    const long convCount = 2L * go * gi * groups;
    std::vector<float> out(w, w + convCount);
    w += convCount;
    BatchNorm norm;
    norm.setWeights(channels, w);
    // File order: per group, per output row of the group, per input column, the two taps.
    size_t k = 0;
    for (int g = 0; g < groups; ++g)
        for (int r = 0; r < go; ++r)
            for (int c = 0; c < 2 * gi; ++c) out[k++] *= norm.scale(g * go + r);
    out.insert(out.end(), norm.offset.data(), norm.offset.data() + channels);
    return out;
}

ConvNet::ConvNet(const ConvNetConfig& config, const std::vector<float>& weights, double expectedSampleRate)
    : DSP(config.inChannels, config.outChannels, expectedSampleRate) {
    if (config.dilations.empty()) throw std::runtime_error("ConvNet: \"dilations\" must not be empty");
    detail::checkConvShape(config.inChannels, config.channels, config.groups);
    const long long expected = config.expectedWeightCount();
    if (static_cast<long long>(weights.size()) != expected)
        throw std::runtime_error("ConvNet: weight count mismatch: model expects " + std::to_string(expected) +
                                 " weights, file has " + std::to_string(weights.size()));
    activation_ = activations::Activation::get(config.activation);
    auto it = weights.cbegin();
    blocks_.resize(config.dilations.size());
    long long field = 1;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        const int in = i == 0 ? config.inChannels : config.channels;
        Conv1D& conv = blocks_[i];
        // With batch norm the file's convolution has no bias; the norm is folded into it (see foldBatchNorm).
        conv.setSize(in, config.channels, 2, true, config.dilations[i], config.groups);
        if (config.batchnorm) {
            std::vector<float> folded = foldBatchNorm(in, config.channels, config.groups, it);
            auto f = folded.cbegin();
            conv.setWeights(f);
        } else {
            conv.setWeights(it);
        }
        field += config.dilations[i];
    }
    receptiveField_ = static_cast<int>(field);
    headWeight_.resize(config.outChannels, config.channels);
    headBias_.resize(config.outChannels);
    for (int o = 0; o < config.outChannels; ++o) {
        for (int c = 0; c < config.channels; ++c) headWeight_(o, c) = *it++;
        headBias_(o) = *it++;
    }
    const int ldw = kernel::paddedRows(config.outChannels);
    headPacked_.assign(static_cast<size_t>(ldw) * config.channels, 0.0f);
    for (int c = 0; c < config.channels; ++c)
        for (int o = 0; o < config.outChannels; ++o) headPacked_[static_cast<size_t>(c) * ldw + o] = headWeight_(o, c);
    setPrewarmSampleCount(receptiveField_);
    setMaxBufferSize(kDefaultMaxBlock);
}

ConvNet::~ConvNet() = default;

void ConvNet::setMaxBufferSize(int maxBlock) {
    DSP::setMaxBufferSize(maxBlock);
    const int n = maxBufferSize();
    for (Conv1D& conv : blocks_) conv.setMaxBufferSize(n);
    input_ = Matrix::Zero(numInputChannels(), n);
    headOut_ = Matrix::Zero(numOutputChannels(), n);
}

void ConvNet::processBlock(float** input, float** output, int n) {
    const int inCh = numInputChannels();
    for (int c = 0; c < inCh; ++c)
        for (int j = 0; j < n; ++j) input_(c, j) = input[c][j];
    const Matrix* x = &input_;
    for (Conv1D& conv : blocks_) {
        conv.process(x->leftCols(n), n);
        activation_->apply(conv.output().leftCols(n));
        x = &conv.output();
    }
    const int outCh = numOutputChannels();
    const kernel::MatTerm head{headPacked_.data(), static_cast<int>(x->rows()), x->data(), x->rows()};
    kernel::denseForward(outCh, n, &head, 1, headBias_.data(), nullptr, 0, headOut_.data(), outCh);
    for (int o = 0; o < outCh; ++o)
        for (int j = 0; j < n; ++j) output[o][j] = headOut_(o, j);
}

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double) {
    if (!config.is_object()) throw std::runtime_error("ConvNet: config must be an object");
    auto c = std::make_unique<ConvNetConfig>();
    c->channels = detail::requiredSize(config, "channels", "ConvNet", kMaxChannels);
    c->inChannels = detail::optionalSize(config, "in_channels", "ConvNet", kMaxChannelsInOut, 1);
    c->outChannels = detail::optionalSize(config, "out_channels", "ConvNet", kMaxChannelsInOut, 1);
    c->groups = detail::optionalSize(config, "groups", "ConvNet", kMaxChannels, 1);
    const auto d = config.find("dilations");
    if (d == config.end() || !d->is_array() || d->empty())
        throw std::runtime_error("ConvNet: config needs a non-empty \"dilations\" array");
    if (d->size() > static_cast<size_t>(kMaxBlocks))
        throw std::runtime_error("ConvNet: more than " + std::to_string(kMaxBlocks) + " dilations");
    for (const auto& v : *d) c->dilations.push_back(detail::sizeValue(v, "ConvNet: a dilation", kMaxDilation));
    const auto bn = config.find("batchnorm");
    if (bn == config.end() || !bn->is_boolean()) throw std::runtime_error("ConvNet: config needs a boolean \"batchnorm\"");
    c->batchnorm = bn->get<bool>();
    const auto act = config.find("activation");
    if (act == config.end()) throw std::runtime_error("ConvNet: config has no \"activation\"");
    c->activation = *act;
    activations::ActivationConfig::fromJson(c->activation);  // an unknown name fails here, before any weights
    return c;
}

}  // namespace nam::convnet
