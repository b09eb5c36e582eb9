#include "sdk/nam/wavenet.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sdk/nam/slimmable_wavenet.h"
#include "sdk/nam/wavenet_head.h"
#include "sdk/nam/wavenet_layer.h"

namespace nam::wavenet {

namespace {

int outputChannels(const WaveNetConfig& c) {
    if (c.layerArrays.empty()) throw std::runtime_error("WaveNet config requires at least one layer array");
    if (c.withHead && c.head) return c.head->outChannels;
    return c.layerArrays.back().headSize;
}

std::string str(long v) { return std::to_string(v); }

}  // namespace

namespace {

// Weights of one (grouped) convolution; -1 when the groups do not divide the channels (the convolution's
// own check then reports it).
long long convWeights(long long in, long long out, long long taps, int groups, bool bias) {
    if (groups < 1 || in % groups != 0 || out % groups != 0) return -1;
    return taps * in * out / groups + (bias ? out : 0);
}

long long filmWeights(const FiLMParams& f, int condition, int dim) {
    if (!f.active) return 0;
    return convWeights(condition, (f.shift ? 2LL : 1LL) * dim, 1, f.groups, true);
}

}  // namespace

long WaveNet::expectedWeightCount(const WaveNetConfig& config) {
    // From the sizes alone, so that a wrong count is refused before anything is allocated.
    long long n = 1;  // head scale
    bool known = true;
    auto add = [&](long long w) {
        if (w < 0) known = false;
        else n += w;
    };
    for (const auto& p : config.layerArrays) {
        const int cs = p.conditionSize, bn = p.bottleneck;
        add(convWeights(p.inputSize, p.channels, 1, 1, false));
        for (size_t l = 0; l < p.numLayers(); ++l) {
            const int co = p.convOutChannels(l);
            add(convWeights(p.channels, co, p.kernelSizes[l], p.groupsInput, true));
            add(convWeights(cs, co, 1, p.groupsInputMixin, false));
            if (p.layer1x1.active) add(convWeights(bn, p.channels, 1, p.layer1x1.groups, true));
            if (p.head1x1.active) add(convWeights(bn, p.head1x1.outChannels, 1, p.head1x1.groups, true));
            add(filmWeights(p.convPreFilm, cs, p.channels));
            add(filmWeights(p.convPostFilm, cs, co));
            add(filmWeights(p.inputMixinPreFilm, cs, cs));
            add(filmWeights(p.inputMixinPostFilm, cs, co));
            add(filmWeights(p.activationPreFilm, cs, co));
            add(filmWeights(p.activationPostFilm, cs, bn));
            if (p.layer1x1.active) add(filmWeights(p.layer1x1PostFilm, cs, p.channels));
            if (p.head1x1.active) add(filmWeights(p.head1x1PostFilm, cs, p.head1x1.outChannels));
        }
        add(convWeights(p.headInputSize(), p.headSize, p.headKernelSize, 1, p.headBias));
    }
    if (config.withHead && config.head) {
        long long cin = config.head->inChannels;
        for (size_t i = 0; i < config.head->kernelSizes.size(); ++i) {
            const long long cout = i + 1 == config.head->kernelSizes.size() ? config.head->outChannels : config.head->channels;
            add(convWeights(cin, cout, config.head->kernelSizes[i], 1, true));
            cin = cout;
        }
    }
    if (!known) return -1;
    return n > (1LL << 40) ? (1L << 40) : static_cast<long>(n);
}

WaveNet::WaveNet(const WaveNetConfig& config, std::vector<float> weights, std::unique_ptr<DSP> conditionDsp,
                 double expectedSampleRate, KernelPath kernels)
    : DSP(config.inChannels, outputChannels(config), expectedSampleRate), conditionDsp_(std::move(conditionDsp)) {
    const auto& arrays = config.layerArrays;
    if (config.withHead && !config.head) throw std::runtime_error("WaveNet: with_head but no head params");
    conditionRows_ = conditionDsp_ ? conditionDsp_->numOutputChannels() : config.inChannels;
    if (conditionDsp_ && conditionDsp_->numInputChannels() != config.inChannels)
        throw std::runtime_error("WaveNet: input channels (" + str(config.inChannels) +
                                 ") don't match input channels of the condition DSP (" +
                                 str(conditionDsp_->numInputChannels()) + ")");
    if (arrays.front().inputSize != config.inChannels)
        throw std::runtime_error("WaveNet: layer array 0 input_size (" + str(arrays.front().inputSize) +
                                 ") must equal in_channels (" + str(config.inChannels) + ")");
    for (size_t i = 0; i < arrays.size(); ++i) {
        const auto& p = arrays[i];
        if (p.conditionSize != conditionRows_)
            throw std::runtime_error("WaveNet: layer array " + str(static_cast<long>(i)) + " condition_size (" +
                                     str(p.conditionSize) + ") must equal the condition's channel count (" +
                                     str(conditionRows_) + ")");
        if (i == 0) continue;
        const auto& prev = arrays[i - 1];
        if (p.channels != prev.headSize)
            throw std::runtime_error("WaveNet: channels of layer array " + str(static_cast<long>(i)) + " (" +
                                     str(p.channels) + ") don't match head_size of the previous array (" +
                                     str(prev.headSize) + ")");
        if (p.inputSize != prev.channels)
            throw std::runtime_error("WaveNet: input_size of layer array " + str(static_cast<long>(i)) + " (" +
                                     str(p.inputSize) + ") must equal channels of the previous array (" +
                                     str(prev.channels) + ")");
        if (p.headInputSize() != prev.headSize)
            throw std::runtime_error("WaveNet: head accumulator of layer array " + str(static_cast<long>(i)) + " (" +
                                     str(p.headInputSize()) + ") must equal head_size of the previous array (" +
                                     str(prev.headSize) + ")");
    }
    const long precount = expectedWeightCount(config);
    if (precount >= 0 && precount != static_cast<long>(weights.size()))
        throw std::runtime_error("WaveNet: weight count mismatch: model expects " + str(precount) +
                                 " weights, file has " + str(static_cast<long>(weights.size())));
    for (const auto& p : arrays) arrays_.push_back(std::make_unique<LayerArray>(p, kernels));
    if (config.withHead) head_ = std::make_unique<Head>(*config.head);

    long expected = 1;
    for (const auto& a : arrays_) expected += a->numWeights();
    if (head_) expected += head_->numWeights();
    if (static_cast<long>(weights.size()) != expected)
        throw std::runtime_error("WaveNet: weight count mismatch: model expects " + str(expected) +
                                 " weights, file has " + str(static_cast<long>(weights.size())));
    std::vector<float>::const_iterator it = weights.cbegin();
    for (auto& a : arrays_) a->setWeights(it);
    if (head_) head_->setWeights(it);
    headScale_ = *it++;

    int prewarm = conditionDsp_ ? conditionDsp_->prewarmSamples() : 1;
    for (const auto& a : arrays_) prewarm += a->receptiveField();
    if (head_) prewarm += head_->receptiveField() - 1;
    setPrewarmSampleCount(prewarm);
    setMaxBufferSize(kDefaultMaxBlock);
}

WaveNet::~WaveNet() = default;

KernelPath WaveNet::kernelPath() const {
    KernelPath path = KernelPath::Generic;
    for (const auto& a : arrays_) path = std::max(path, a->kernelPath());
    return path;
}

void WaveNet::setPrewarmOnReset(bool on) {
    DSP::setPrewarmOnReset(on);
    if (conditionDsp_) conditionDsp_->setPrewarmOnReset(on);
}

void WaveNet::setMaxBufferSize(int maxBlock) {
    DSP::setMaxBufferSize(maxBlock);
    const int mb = maxBufferSize();
    input_ = Matrix::Zero(numInputChannels(), mb);
    for (auto& a : arrays_) a->setMaxBufferSize(mb);
    if (head_) {
        head_->setMaxBufferSize(mb);
        headInput_ = Matrix::Zero(head_->inChannels(), mb);
    }
    if (conditionDsp_) {
        // The condition DSP is not prewarmed on its own: the whole net's prewarm runs it.
        const bool warm = conditionDsp_->prewarmOnReset();
        conditionDsp_->setPrewarmOnReset(false);
        conditionDsp_->reset(sampleRate() > 0 ? sampleRate() : expectedSampleRate(), mb);
        conditionDsp_->setPrewarmOnReset(warm);
        condition_ = Matrix::Zero(conditionRows_, mb);
        // Resized in place: a reset at an unchanged block size must not allocate.
        condIn_.resize(static_cast<size_t>(numInputChannels()));
        condOut_.resize(static_cast<size_t>(conditionRows_));
        for (auto& v : condIn_) v.assign(static_cast<size_t>(mb), 0.0f);
        for (auto& v : condOut_) v.assign(static_cast<size_t>(mb), 0.0f);
        condInPtr_.clear(), condOutPtr_.clear();
        for (auto& v : condIn_) condInPtr_.push_back(v.data());
        for (auto& v : condOut_) condOutPtr_.push_back(v.data());
    }
}

void WaveNet::processBlock(float** input, float** output, int n) {
    // Raw pointers: Eigen's checked element access costs more than the copies.
    const int inCh = numInputChannels();
    float* in = input_.data();
    for (int c = 0; c < inCh; ++c)
        for (int j = 0; j < n; ++j) in[j * inCh + c] = input[c][j];
    const Matrix* condition = &input_;
    if (conditionDsp_) {
        for (int c = 0; c < inCh; ++c) std::copy(input[c], input[c] + n, condIn_[static_cast<size_t>(c)].data());
        conditionDsp_->process(condInPtr_.data(), condOutPtr_.data(), n);
        for (int c = 0; c < conditionRows_; ++c)
            for (int j = 0; j < n; ++j) condition_(c, j) = condOut_[static_cast<size_t>(c)][static_cast<size_t>(j)];
        condition = &condition_;
    }
    for (size_t i = 0; i < arrays_.size(); ++i) {
        if (i == 0)
            arrays_[0]->process(input_, *condition, nullptr, n);
        else
            arrays_[i]->process(arrays_[i - 1]->layerOutput(), *condition, &arrays_[i - 1]->headOutput(), n);
    }
    const Matrix& last = arrays_.back()->headOutput();
    const int outCh = numOutputChannels();
    if (head_) {
        headInput_.leftCols(n) = headScale_ * last.leftCols(n);
        head_->process(headInput_, n);
        const Matrix& h = head_->output();
        for (int c = 0; c < outCh; ++c)
            for (int j = 0; j < n; ++j) output[c][j] = h(c, j);
        return;
    }
    const float* sum = last.data();
    const long ld = last.rows();
    for (int c = 0; c < outCh; ++c)
        for (int j = 0; j < n; ++j) output[c][j] = headScale_ * sum[j * ld + c];
}

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double sampleRate) {
    if (config.is_object() && slimmable_wavenet::isSlimmableConfig(config))
        return slimmable_wavenet::createConfig(config, sampleRate);
    return parseConfigPtr(config, sampleRate);
}

}  // namespace nam::wavenet
