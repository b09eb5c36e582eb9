#include "sdk/nam/slimmable_container.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "sdk/nam/config_fields.h"
#include "sdk/nam/model_factory.h"

namespace nam::container {

namespace {

const char* const kOwner = "SlimmableContainer";

std::string prefix(size_t i) { return std::string(kOwner) + ": submodel " + std::to_string(i); }

// The rate in force: its own, or the first one a child states.
double resolveRate(const std::vector<Submodel>& submodels, double own) {
    std::vector<double> rates;
    for (const auto& c : submodels) rates.push_back(c.model->expectedSampleRate());
    return detail::commonSampleRate(own, rates, prefix);
}

const std::vector<Submodel>& checked(const std::vector<Submodel>& s) {
    if (s.empty()) throw std::runtime_error(std::string(kOwner) + ": no submodels");
    for (size_t i = 0; i < s.size(); ++i) {
        if (!s[i].model) throw std::runtime_error(prefix(i) + " is missing");
        if (i > 0 && !(s[i].maxValue > s[i - 1].maxValue))
            throw std::runtime_error(std::string(kOwner) + ": submodels must be sorted by ascending max_value");
        const DSP& m = *s[i].model;
        const DSP& first = *s[0].model;
        if (m.numInputChannels() != first.numInputChannels() || m.numOutputChannels() != first.numOutputChannels())
            throw std::runtime_error(prefix(i) + " has " + std::to_string(m.numInputChannels()) + " inputs and " +
                                     std::to_string(m.numOutputChannels()) + " outputs, submodel 0 has " +
                                     std::to_string(first.numInputChannels()) + " and " +
                                     std::to_string(first.numOutputChannels()));
    }
    if (!(s.back().maxValue >= 1.0))
        throw std::runtime_error(std::string(kOwner) + ": the last submodel's max_value must be at least 1");
    return s;
}

}  // namespace

SlimmableContainer::SlimmableContainer(std::vector<Submodel> submodels, double expectedSampleRate)
    : DSP(checked(submodels).front().model->numInputChannels(), checked(submodels).front().model->numOutputChannels(),
          resolveRate(checked(submodels), expectedSampleRate)),
      submodels_(std::move(submodels)),
      active_(submodels_.size() - 1) {
    setMaxBufferSize(submodels_[active_].model->maxBufferSize());
}

SlimmableContainer::~SlimmableContainer() = default;

void SlimmableContainer::processBlock(float** input, float** output, int numFrames) {
    submodels_[active_].model->process(input, output, numFrames);
}

void SlimmableContainer::reset(double sampleRate, int maxBlock) {
    // The container's own rate and block size, without a prewarm of its own: the active model prewarms.
    const bool on = prewarmOnReset();
    DSP::setPrewarmOnReset(false);
    DSP::reset(sampleRate, maxBlock);
    DSP::setPrewarmOnReset(on);
    submodels_[active_].model->reset(sampleRate, maxBlock);
}

void SlimmableContainer::prewarm() { submodels_[active_].model->prewarm(); }

int SlimmableContainer::prewarmSamples() const { return submodels_[active_].model->prewarmSamples(); }

void SlimmableContainer::setPrewarmOnReset(bool on) {
    DSP::setPrewarmOnReset(on);
    for (auto& s : submodels_) s.model->setPrewarmOnReset(on);
}

KernelPath SlimmableContainer::kernelPath() const { return submodels_[active_].model->kernelPath(); }

bool SlimmableContainer::adaptsToAnySampleRate() const { return submodels_[active_].model->adaptsToAnySampleRate(); }

void SlimmableContainer::setSlimmableSize(double size) {
    const double v = std::isnan(size) ? 1.0 : std::clamp(size, 0.0, 1.0);
    size_t pick = submodels_.size() - 1;
    for (size_t i = 0; i < submodels_.size(); ++i)
        if (v < submodels_[i].maxValue) {
            pick = i;
            break;
        }
    if (pick == active_) return;
    // Before any reset the container has no rate of its own yet: use the model's.
    double rate = sampleRate();
    if (!(rate > 0.0)) rate = hasExpectedSampleRate() ? expectedSampleRate() : 48000.0;
    submodels_[pick].model->reset(rate, maxBufferSize());
    active_ = pick;
}

std::unique_ptr<DSP> ContainerConfig::create(std::vector<float>, double sampleRate) {
    detail::NestingGuard guard(kOwner);
    std::vector<Submodel> list;
    list.reserve(submodels.size());
    for (size_t i = 0; i < submodels.size(); ++i) {
        const auto& entry = submodels[i];
        Submodel s;
        s.maxValue = entry.at("max_value").get<double>();
        try {
            s.model = createDsp(entry.at("model"));
        } catch (const std::exception& e) {
            throw std::runtime_error(prefix(i) + ": " + e.what());
        }
        list.push_back(std::move(s));
    }
    return std::make_unique<SlimmableContainer>(std::move(list), sampleRate);
}

std::unique_ptr<ModelConfig> createConfig(const nlohmann::json& config, double) {
    if (!config.is_object()) throw std::runtime_error(std::string(kOwner) + ": config must be an object");
    const auto list = config.find("submodels");
    if (list == config.end() || !list->is_array() || list->empty())
        throw std::runtime_error(std::string(kOwner) + ": config needs a non-empty \"submodels\" array");
    for (size_t i = 0; i < list->size(); ++i) {
        const auto& entry = (*list)[i];
        if (!entry.is_object()) throw std::runtime_error(prefix(i) + " must be an object");
        const auto mv = entry.find("max_value");
        if (mv == entry.end() || !mv->is_number() || !std::isfinite(mv->get<double>()))
            throw std::runtime_error(prefix(i) + " needs a finite number \"max_value\"");
        const auto model = entry.find("model");
        if (model == entry.end() || !model->is_object())
            throw std::runtime_error(prefix(i) + " needs a \"model\" object (a complete .nam document)");
    }
    auto c = std::make_unique<ContainerConfig>();
    c->submodels = *list;
    return c;
}

}  // namespace nam::container
