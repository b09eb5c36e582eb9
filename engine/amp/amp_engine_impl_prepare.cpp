// Preparing for a host rate and block size, reset and the selection restart.

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/amp/amp_engine_impl.h"
#include "engine/bridge/bridge_delay.h"

namespace vesh {

namespace {

constexpr double kMinHostRate = 8000.0;
constexpr double kMaxHostRate = 768000.0;
// Below this host rate the core's band would alias on the way down.
constexpr double kAntiAliasBelow = 40000.0;

}  // namespace

void AmpEngineImpl::prepare(double sampleRate, int maxBlock) {
    if (!std::isfinite(sampleRate) || !(sampleRate > 0.0)) sampleRate = kCoreRate;
    hostRate_ = sampleRate;
    maxBlock_ = std::max(1, maxBlock);
    passThrough_ = !(hostRate_ >= kMinHostRate && hostRate_ <= kMaxHostRate);
    bridge_.reset();
    antiAliasOn_ = false;
    hostChunk_ = std::min(maxBlock_, kMaxHostChunk);

    try {
        configureRates();
        prepareModels();
    } catch (const std::exception&) {
        // prepare has no way to report; a rate the bridge cannot serve (or
        // memory running out) leaves the engine passing its input through,
        // which touches neither the bridge nor any model buffer.
        bridge_.reset();
        passThrough_ = true;
        antiAliasOn_ = false;
    }

    modeLength_ = 720;
    knobRampLength_ = 1440;
    switchLength_ = 1200;
    gainRampLength_ = std::max(1L, std::lround(0.03 * hostRate_));
    restartSelection();
    gain_ = gainTarget_;
    gainRampRemaining_ = 0;
}

void AmpEngineImpl::configureRates() {
    // The most core samples one host step can need.
    int coreSamples = hostChunk_;
    if (!passThrough_ && std::fabs(hostRate_ - kCoreRate) > 0.5) {
        const double e = kCoreRate / std::floor(hostRate_);
        const int f = static_cast<int>(std::trunc(kMaxHostChunk / std::max(e, 1.0)));
        if (hostChunk_ >= f) hostChunk_ = std::max(1, f);
        bridgeBlock_ = std::max(hostChunk_, bridgeBlockSize(kCoreRate, hostRate_));
        auto bridge = std::make_unique<RateBridge>(kCoreRate);
        bridge->reset(hostRate_, bridgeBlock_);
        latency_ = measuredResamplerDelay(kCoreRate, hostRate_, bridgeBlock_);
        bridge_ = std::move(bridge);
        coreSamples = static_cast<int>(std::ceil(hostChunk_ * e)) + 2;
        if (hostRate_ < kAntiAliasBelow) {
            designAntiAliasFilter(antiAlias_, std::min(0.45 * hostRate_, 23520.0), kCoreRate);
            antiAliasOn_ = true;
        }
    }
    hostScratch_.assign(static_cast<size_t>(hostChunk_), 0.0f);
    coreBlock_ = std::clamp(coreSamples, kMinCoreBlock, kMaxCoreBlock);
    for (std::vector<float>* buffer : {&currentIn_, &incomingIn_, &currentOut_, &incomingOut_})
        buffer->assign(static_cast<size_t>(coreBlock_), 0.0f);
    if (kernelSwitching_ || fusedEnabled_) sizeScratch();
}

// A running knob ramp keeps its values; the networks settle at the knobs in
// force now.
void AmpEngineImpl::prepareModels() {
    for (auto& channel : slots_) prepareChannel(*channel);
}

void AmpEngineImpl::restartSelection() {
    current_ = ModelRef{};
    incoming_ = ModelRef{};
    switching_ = false;
    switchPos_ = 0;
    currentMode_ = requestedMode_;
    modeState_ = 0;
}

void AmpEngineImpl::snapToSelection() { restartSelection(); }

void AmpEngineImpl::reset() {
    for (auto& channel : slots_) {
        EngineChannel& c = *channel;
        for (int i = 0; i < c.knobCount; ++i) c.knobCurrent[i] = c.knobNext[i] = c.knobTarget[i];
        c.rampRemaining = 0;
        for (auto& model : c.models) {
            if (!model) continue;
            model->setKnobs(c.knobCurrent);
            if (model->isPrewarmed())
                model->reset();
            else
                model->prewarm();
        }
    }
    // Same rate and block: clearing is all a bridge reset would do.
    if (bridge_) bridge_->clear();
    for (BiquadSection& s : antiAlias_) s.s1 = s.s2 = 0.0;
    restartSelection();
    gainRampRemaining_ = 0;
    gain_ = gainTarget_;
    for (auto& channel : slots_) {
        for (auto& model : channel->models) {
            FusedNet* fused = model ? model->fusedKernel() : nullptr;
            if (!fused) continue;
            if (fused->isPrewarmed())
                fused->reset();
            else
                fused->prewarm();
        }
    }
    // A replay in progress ends here; the history starts again empty.
    std::fill(history_.begin(), history_.end(), 0.0f);
    historyCount_ = 0;
}

int AmpEngineImpl::latencySamples() const { return bridge_ ? latency_ : 0; }

}  // namespace vesh
