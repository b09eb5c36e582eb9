#include "sdk/nam/slimmable_wavenet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "sdk/nam/fast_kernels.h"
#include "sdk/nam/model_factory.h"
#include "sdk/nam/wavenet.h"

namespace nam::slimmable_wavenet {

namespace {

using wavenet::GatingMode;
using wavenet::LayerArrayParams;
using Cursor = std::vector<float>::const_iterator;

const char* const kMethod = "slice_channels_uniform";

// Copies the leading slimOut x slimIn block (each entry `taps` floats) of a full out x in weight block,
// then the leading slimOut biases.
void slice(Cursor& src, int fullIn, int fullOut, int slimIn, int slimOut, int taps, bool bias, std::vector<float>& dst) {
    for (int r = 0; r < fullOut; ++r)
        for (int c = 0; c < fullIn; ++c)
            for (int k = 0; k < taps; ++k) {
                const float w = *src++;
                if (r < slimOut && c < slimIn) dst.push_back(w);
            }
    if (!bias) return;
    for (int r = 0; r < fullOut; ++r) {
        const float b = *src++;
        if (r < slimOut) dst.push_back(b);
    }
}

void copy(Cursor& src, long n, std::vector<float>& dst) {
    for (long i = 0; i < n; ++i) dst.push_back(*src++);
}

int slimBottleneck(const LayerArrayParams& p, int channels) {
    if (!p.layer1x1.active) return channels;  // bottleneck equals channels then
    return std::max(1, p.bottleneck * channels / p.channels);
}

void sliceFilm(Cursor& src, const wavenet::FiLMParams& f, int cond, int fullDim, int slimDim, std::vector<float>& dst) {
    if (!f.active) return;
    const int m = f.shift ? 2 : 1;
    slice(src, cond, m * fullDim, cond, m * slimDim, 1, true, dst);
}

std::vector<float> slimWeights(const std::vector<LayerArrayParams>& arrays, const std::vector<float>& full,
                               const std::vector<int>& target) {
    std::vector<float> out;
    Cursor src = full.cbegin();
    const size_t count = arrays.size();
    for (size_t a = 0; a < count; ++a) {
        const auto& p = arrays[a];
        const int ch = target[a], bn = slimBottleneck(p, ch);
        const int in = a == 0 ? p.inputSize : target[a - 1];
        const int headSize = a + 1 < count ? target[a + 1] : p.headSize;
        const int cs = p.conditionSize;
        slice(src, p.inputSize, p.channels, in, ch, 1, false, out);
        for (size_t l = 0; l < p.numLayers(); ++l) {
            const int gm = p.gatingModes[l] == GatingMode::None ? 1 : 2;
            const int fullBg = gm * p.bottleneck, slimBg = gm * bn;
            slice(src, p.channels, fullBg, ch, slimBg, p.kernelSizes[l], true, out);
            slice(src, cs, fullBg, cs, slimBg, 1, false, out);
            if (p.layer1x1.active) slice(src, p.bottleneck, p.channels, bn, ch, 1, true, out);
            if (p.head1x1.active)
                slice(src, p.bottleneck, p.head1x1.outChannels, bn, p.head1x1.outChannels, 1, true, out);
            sliceFilm(src, p.convPreFilm, cs, p.channels, ch, out);
            sliceFilm(src, p.convPostFilm, cs, fullBg, slimBg, out);
            if (p.inputMixinPreFilm.active) {
                const long dim = (p.inputMixinPreFilm.shift ? 2 : 1) * cs;
                copy(src, cs * dim + dim, out);
            }
            sliceFilm(src, p.inputMixinPostFilm, cs, fullBg, slimBg, out);
            sliceFilm(src, p.activationPreFilm, cs, fullBg, slimBg, out);
            sliceFilm(src, p.activationPostFilm, cs, p.bottleneck, bn, out);
            if (p.layer1x1.active) sliceFilm(src, p.layer1x1PostFilm, cs, p.channels, ch, out);
            if (p.head1x1.active && p.head1x1PostFilm.active) {
                const long dim = (p.head1x1PostFilm.shift ? 2 : 1) * p.head1x1.outChannels;
                copy(src, cs * dim + dim, out);
            }
        }
        const int fullHeadIn = p.headInputSize();
        const int slimHeadIn = p.head1x1.active ? p.head1x1.outChannels : bn;
        slice(src, fullHeadIn, p.headSize, slimHeadIn, headSize, 1, p.headBias, out);
    }
    out.push_back(*src++);  // head scale
    return out;
}

std::vector<LayerArrayParams> slimParams(const std::vector<LayerArrayParams>& arrays, const std::vector<int>& target) {
    std::vector<LayerArrayParams> out = arrays;
    for (size_t a = 0; a < arrays.size(); ++a) {
        auto& p = out[a];
        p.bottleneck = slimBottleneck(arrays[a], target[a]);
        p.channels = target[a];
        if (a > 0) p.inputSize = target[a - 1];
        if (a + 1 < arrays.size()) p.headSize = target[a + 1];
    }
    return out;
}

class SlimmableWaveNetConfig : public ModelConfig {
public:
    SlimmableWaveNetConfig(nlohmann::json raw, double rate) : raw_(std::move(raw)), rate_(rate) {}

    std::unique_ptr<DSP> create(std::vector<float> weights, double sampleRate) override {
        const nlohmann::json& model = raw_.contains("model") ? raw_.at("model") : raw_;
        wavenet::WaveNetConfig config = wavenet::parseConfig(model, sampleRate);
        std::vector<std::vector<int>> allowed;
        const auto& layers = model.at("layers");
        for (size_t i = 0; i < layers.size(); ++i) {
            const auto& lc = layers[i];
            std::vector<int> a;
            if (const auto s = lc.find("slimmable"); s != lc.end() && s->is_object()) {
                const std::string method = s->value("method", "");
                if (method != kMethod)
                    throw std::runtime_error("SlimmableWaveNet: unsupported slimmable method '" + method + "'");
                const auto kw = s->find("kwargs");
                if (kw != s->end() && kw->is_object() && kw->contains("allowed_channels")) {
                    for (const auto& c : kw->at("allowed_channels")) a.push_back(c.get<int>());
                } else {
                    for (int c = 1; c <= config.layerArrays[i].channels; ++c) a.push_back(c);
                }
            }
            allowed.push_back(std::move(a));
        }
        return std::make_unique<SlimmableWaveNet>(config, std::move(allowed), std::move(weights), sampleRate);
    }

private:
    nlohmann::json raw_;
    double rate_;
};

}  // namespace

bool isSlimmableConfig(const nlohmann::json& config) {
    const auto layers = config.find("layers");
    if (layers == config.end() || !layers->is_array()) return false;
    for (const auto& lc : *layers) {
        if (!lc.is_object()) continue;
        const auto s = lc.find("slimmable");
        if (s == lc.end() || !s->is_object()) continue;
        const std::string method = s->value("method", "");
        if (method == kMethod) return true;
        if (!method.empty()) throw std::runtime_error("SlimmableWaveNet: unsupported slimmable method '" + method + "'");
    }
    return false;
}

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double sampleRate) {
    if (!config.is_object()) throw std::runtime_error("SlimmableWaveNet: config must be a JSON object");
    return std::make_unique<SlimmableWaveNetConfig>(config, sampleRate);
}

SlimmableWaveNet::SlimmableWaveNet(const wavenet::WaveNetConfig& config, std::vector<std::vector<int>> allowedChannels,
                                   std::vector<float> weights, double expectedSampleRate)
    : DSP(config.inChannels, config.layerArrays.empty() ? 1 : config.layerArrays.back().headSize, expectedSampleRate),
      config_(config),
      allowed_(std::move(allowedChannels)),
      weights_(std::move(weights)),
      kernels_(fastKernelPath()) {
    const auto& arrays = config_.layerArrays;
    if (allowed_.size() != arrays.size())
        throw std::runtime_error("SlimmableWaveNet: allowed channels must be given per layer array");
    if (config_.withHead) throw std::runtime_error("SlimmableWaveNet: post-stack head is not supported");
    bool any = false;
    for (size_t i = 0; i < arrays.size(); ++i) {
        const auto& p = arrays[i];
        const auto& a = allowed_[i];
        if (p.groupsInput != 1 || p.groupsInputMixin != 1 || (p.layer1x1.active && p.layer1x1.groups != 1) ||
            (p.head1x1.active && p.head1x1.groups != 1))
            throw std::runtime_error("SlimmableWaveNet: grouped convolutions are not supported");
        if (p.headKernelSize != 1) throw std::runtime_error("SlimmableWaveNet: head rechannel kernel_size must be 1");
        if (a.empty()) continue;
        any = true;
        for (size_t j = 0; j < a.size(); ++j)
            if (a[j] < 1 || (j > 0 && a[j] <= a[j - 1]))
                throw std::runtime_error("SlimmableWaveNet: allowed_channels must be positive and sorted ascending");
        if (a.back() != p.channels)
            throw std::runtime_error("SlimmableWaveNet: last allowed_channels entry must equal the full channel count");
    }
    if (!any) throw std::runtime_error("SlimmableWaveNet: at least one layer array must have allowed_channels");
    // The full network checks the weight count once, here.
    const long expected = wavenet::WaveNet::expectedWeightCount(config_);
    if (expected >= 0 && static_cast<long>(weights_.size()) != expected)
        throw std::runtime_error("WaveNet: weight count mismatch: model expects " + std::to_string(expected) +
                                 " weights, file has " + std::to_string(weights_.size()));
    std::vector<int> full;
    for (const auto& p : arrays) full.push_back(p.channels);
    DSP::setMaxBufferSize(kDefaultMaxBlock);
    rebuild(full);
}

SlimmableWaveNet::~SlimmableWaveNet() = default;

void SlimmableWaveNet::rebuild(const std::vector<int>& channels) {
    if (active_ && channels == current_) return;
    std::unique_ptr<DSP> condition;
    if (!config_.conditionDsp.is_null()) condition = createDsp(config_.conditionDsp);
    bool full = true;
    for (size_t i = 0; i < channels.size(); ++i) full = full && channels[i] == config_.layerArrays[i].channels;
    std::unique_ptr<DSP> net;
    if (full) {
        net = std::make_unique<wavenet::WaveNet>(config_, weights_, std::move(condition), expectedSampleRate(),
                                                 kernels_);
    } else {
        wavenet::WaveNetConfig slim = config_;
        slim.layerArrays = slimParams(config_.layerArrays, channels);
        net = std::make_unique<wavenet::WaveNet>(slim, slimWeights(config_.layerArrays, weights_, channels),
                                                 std::move(condition), expectedSampleRate(), kernels_);
    }
    net->setPrewarmOnReset(prewarmOnReset());
    if (sampleRate() > 0.0) net->reset(sampleRate(), maxBufferSize());
    active_ = std::move(net);
    current_ = channels;
}

void SlimmableWaveNet::setSlimmableSize(double size) {
    if (!(size >= 0.0)) size = 0.0;
    if (size > 1.0) size = 1.0;
    std::vector<int> target;
    for (size_t i = 0; i < allowed_.size(); ++i) {
        const auto& a = allowed_[i];
        if (a.empty()) {
            target.push_back(config_.layerArrays[i].channels);
            continue;
        }
        const int count = static_cast<int>(a.size());
        const int idx = std::min(static_cast<int>(std::floor(size * count)), count - 1);
        target.push_back(a[static_cast<size_t>(idx)]);
    }
    rebuild(target);
}

void SlimmableWaveNet::processBlock(float** input, float** output, int numFrames) { active_->process(input, output, numFrames); }

void SlimmableWaveNet::setMaxBufferSize(int maxBlock) { DSP::setMaxBufferSize(maxBlock); }

void SlimmableWaveNet::reset(double sampleRate, int maxBlock) {
    DSP::reset(sampleRate, maxBlock);
    active_->reset(sampleRate, maxBufferSize());
}

void SlimmableWaveNet::prewarm() { active_->prewarm(); }

void SlimmableWaveNet::setPrewarmOnReset(bool on) {
    DSP::setPrewarmOnReset(on);
    active_->setPrewarmOnReset(on);
}

}  // namespace nam::slimmable_wavenet
