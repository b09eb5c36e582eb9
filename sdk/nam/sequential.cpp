#include "sdk/nam/sequential.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "sdk/nam/config_fields.h"
#include "sdk/nam/convnet.h"
#include "sdk/nam/linear.h"
#include "sdk/nam/lstm.h"
#include "sdk/nam/model_factory.h"
#include "sdk/nam/slimmable_container.h"
#include "sdk/nam/version.h"
#include "sdk/nam/wavenet.h"
#include "sdk/nam/wavenet_config.h"

namespace nam::sequential {

namespace {

using nlohmann::json;

const char* const kOwner = "Sequential";

std::string prefix(size_t i) { return std::string(kOwner) + ": model " + std::to_string(i); }

const std::vector<std::unique_ptr<DSP>>& checked(const std::vector<std::unique_ptr<DSP>>& models) {
    if (models.empty()) throw std::runtime_error(std::string(kOwner) + ": no models");
    for (size_t i = 0; i < models.size(); ++i)
        if (!models[i]) throw std::runtime_error(prefix(i) + " is missing");
    for (size_t i = 1; i < models.size(); ++i) {
        const int out = models[i - 1]->numOutputChannels(), in = models[i]->numInputChannels();
        if (out != in)
            throw std::runtime_error(std::string(kOwner) + ": channel mismatch between models " + std::to_string(i - 1) +
                                     " and " + std::to_string(i) + " (" + std::to_string(out) +
                                     " output channels versus " + std::to_string(in) + " input channels)");
    }
    return models;
}

// The rate in force: its own, or the first one a child states.
double resolveRate(const std::vector<std::unique_ptr<DSP>>& models, double own) {
    std::vector<double> rates;
    for (const auto& c : models) rates.push_back(c->expectedSampleRate());
    return detail::commonSampleRate(own, rates, prefix);
}

// One entry of "models", read without building anything.
struct Entry {
    const json* doc = nullptr;  // the model object
    std::string architecture;
    bool ownWeights = false;
    double sampleRate = -1.0;
};

Entry readEntry(const json& e, size_t i, double parentRate) {
    Entry out;
    const json& m = e.is_object() && e.contains("model") ? e.at("model") : e;
    if (!m.is_object()) throw std::runtime_error(prefix(i) + " must be an object");
    out.doc = &m;
    const auto arch = m.find("architecture");
    const auto name = m.find("name");
    if (arch != m.end() && arch->is_string()) {
        out.architecture = arch->get<std::string>();
    } else if (name != m.end() && name->is_string()) {
        out.architecture = name->get<std::string>();
    } else {
        throw std::runtime_error(prefix(i) + " has no \"architecture\" string");
    }
    if (!m.contains("config")) throw std::runtime_error(prefix(i) + " has no \"config\"");
    out.ownWeights = m.contains("weights");
    out.sampleRate = parentRate;
    if (const auto r = m.find("sample_rate"); r != m.end() && r->is_number()) out.sampleRate = r->get<double>();
    return out;
}

const json& modelList(const json& config) {
    if (!config.is_object()) throw std::runtime_error(std::string(kOwner) + ": config must be an object");
    auto it = config.find("models");
    if (it == config.end()) it = config.find("layers");
    if (it == config.end() || !it->is_array() || it->empty())
        throw std::runtime_error(std::string(kOwner) + ": config needs a non-empty \"models\" array");
    return *it;
}

// Weights a model takes from the concatenated top-level weights, from its config alone; -1 when unknown.
long long sharedWeightCount(const Entry& e, double rate) {
    const ConfigParser parser = findConfigParser(e.architecture);
    if (parser == nullptr) throw std::runtime_error("unknown architecture \"" + e.architecture + "\"");
    const json& config = e.doc->at("config");
    const std::unique_ptr<ModelConfig> c = parser(config, rate);
    if (const auto* p = dynamic_cast<const linear::LinearConfig*>(c.get())) return p->receptiveField + (p->bias ? 1 : 0);
    if (const auto* p = dynamic_cast<const lstm::LSTMConfig*>(c.get())) return p->expectedWeightCount();
    if (const auto* p = dynamic_cast<const convnet::ConvNetConfig*>(c.get())) return p->expectedWeightCount();
    if (const auto* p = dynamic_cast<const wavenet::WaveNetConfig*>(c.get())) return wavenet::WaveNet::expectedWeightCount(*p);
    if (const auto* p = dynamic_cast<const SequentialConfig*>(c.get())) return p->expectedWeightCount(rate);
    if (dynamic_cast<const container::ContainerConfig*>(c.get())) return 0;
    // A slimmable WaveNet keeps the weights of its full size.
    if (e.architecture == "WaveNet") return wavenet::WaveNet::expectedWeightCount(wavenet::parseConfig(config, rate));
    return -1;
}

std::unique_ptr<DSP> buildModel(const Entry& e, std::vector<float> shared) {
    if (e.ownWeights) return createDsp(*e.doc);
    ModelDocument d;
    if (const auto v = e.doc->find("version"); v != e.doc->end()) {
        if (!v->is_string()) throw std::runtime_error("\"version\" must be a string");
        verifyConfigVersion(v->get<std::string>());
        d.version = v->get<std::string>();
    }
    d.architecture = e.architecture;
    d.config = e.doc->at("config");
    d.weights = std::move(shared);
    d.sampleRate = e.sampleRate;
    return createDsp(d);
}

}  // namespace

Sequential::Sequential(std::vector<std::unique_ptr<DSP>> models, double expectedSampleRate)
    : DSP(checked(models).front()->numInputChannels(), checked(models).back()->numOutputChannels(),
          resolveRate(checked(models), expectedSampleRate)),
      models_(std::move(models)) {
    // Fresh models are sized for the default block; the chain's buffers follow.
    int block = kDefaultMaxBlock;
    for (const auto& m : models_) block = std::min(block, m->maxBufferSize());
    setMaxBufferSize(block);
}

Sequential::~Sequential() = default;

void Sequential::setMaxBufferSize(int maxBlock) {
    DSP::setMaxBufferSize(maxBlock);
    const size_t n = static_cast<size_t>(maxBufferSize());
    const size_t inner = models_.size() - 1;
    stages_.assign(inner, {});
    stagePtr_.assign(inner, {});
    for (size_t s = 0; s < inner; ++s) {
        const size_t ch = static_cast<size_t>(models_[s]->numOutputChannels());
        stages_[s].assign(ch * n, 0.0f);
        stagePtr_[s].resize(ch);
        for (size_t c = 0; c < ch; ++c) stagePtr_[s][c] = stages_[s].data() + c * n;
    }
}

void Sequential::processBlock(float** input, float** output, int numFrames) {
    float** x = input;
    for (size_t i = 0; i < models_.size(); ++i) {
        float** y = i + 1 == models_.size() ? output : stagePtr_[i].data();
        models_[i]->process(x, y, numFrames);
        x = y;
    }
}

void Sequential::reset(double sampleRate, int maxBlock) {
    // Every model is reset without its own prewarm; the chain then settles as a whole, so each model
    // sees its predecessor's settled output rather than silence.
    for (auto& m : models_) {
        const bool on = m->prewarmOnReset();
        m->setPrewarmOnReset(false);
        m->reset(sampleRate, maxBlock);
        m->setPrewarmOnReset(on);
    }
    DSP::reset(sampleRate, maxBlock);
}

int Sequential::prewarmSamples() const {
    long long total = 0;
    for (const auto& m : models_) total += m->prewarmSamples();
    return static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
}

void Sequential::setPrewarmOnReset(bool on) {
    DSP::setPrewarmOnReset(on);
    for (auto& m : models_) m->setPrewarmOnReset(on);
}

KernelPath Sequential::kernelPath() const {
    KernelPath path = KernelPath::Generic;
    for (const auto& m : models_) path = std::max(path, m->kernelPath());
    return path;
}

bool Sequential::adaptsToAnySampleRate() const {
    return std::all_of(models_.begin(), models_.end(), [](const auto& m) { return m->adaptsToAnySampleRate(); });
}

long long SequentialConfig::expectedWeightCount(double sampleRate) const {
    long long total = 0;
    for (size_t i = 0; i < models.size(); ++i) {
        const Entry e = readEntry(models[i], i, sampleRate);
        if (e.ownWeights) continue;
        const long long n = sharedWeightCount(e, e.sampleRate);
        if (n < 0) return -1;
        total += n;
    }
    return total;
}

std::unique_ptr<DSP> SequentialConfig::create(std::vector<float> weights, double sampleRate) {
    detail::NestingGuard guard(kOwner);
    std::vector<Entry> entries;
    for (size_t i = 0; i < models.size(); ++i) entries.push_back(readEntry(models[i], i, sampleRate));
    // The last model that takes shared weights takes whatever is left, so its own check names a mismatch.
    size_t lastShared = entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].ownWeights) lastShared = i;
    if (lastShared == entries.size() && !weights.empty())
        throw std::runtime_error(std::string(kOwner) + ": " + std::to_string(weights.size()) +
                                 " top-level weights, but every model carries its own");

    std::vector<std::unique_ptr<DSP>> built;
    size_t used = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        std::vector<float> share;
        try {
            if (!e.ownWeights) {
                long long n = static_cast<long long>(weights.size() - used);
                if (i != lastShared) {
                    n = sharedWeightCount(e, e.sampleRate);
                    if (n < 0) throw std::runtime_error("cannot tell its share of the concatenated weights");
                    if (n > static_cast<long long>(weights.size() - used))
                        throw std::runtime_error("the concatenated weights end early: it needs " + std::to_string(n) +
                                                 ", " + std::to_string(weights.size() - used) + " are left");
                }
                share.assign(weights.begin() + static_cast<long>(used), weights.begin() + static_cast<long>(used + n));
                used += static_cast<size_t>(n);
            }
            built.push_back(buildModel(e, std::move(share)));
        } catch (const std::exception& ex) {
            throw std::runtime_error(prefix(i) + ": " + ex.what());
        }
    }
    return std::make_unique<Sequential>(std::move(built), sampleRate);
}

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double sampleRate) {
    const json& list = modelList(config);
    for (size_t i = 0; i < list.size(); ++i) readEntry(list[i], i, sampleRate);
    auto c = std::make_unique<SequentialConfig>();
    c->models = list;
    return c;
}

}  // namespace nam::sequential
