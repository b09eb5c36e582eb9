// Kernel modes: which path of a model plays (0 the generic graph, 1 the
// fused kernel, 2 fused minus generic), and the live switch between them.
//
// A switch must not click, and the path taking over has not been running:
// its state is stale. So the engine records its core input in a ring, resets
// the stale path and replays the recent input into it (up to three times
// faster than real time, while the old mode keeps playing) until it holds
// the state it would have had, then crossfades over modeLength_ samples.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/amp/amp_engine_impl.h"
#include "engine/amp/amp_engine_process.h"

namespace vesh {

void AmpEngineImpl::enableFusedKernels() {
    fusedEnabled_ = true;
    if (!kernelSwitching_) requestedMode_ = currentMode_ = 1;
    if (replayIn_.empty()) sizeScratch();
}

void AmpEngineImpl::enableKernelSwitching() {
    if (kernelSwitching_) return;
    kernelSwitching_ = true;
    history_.assign(kHistoryLength, 0.0f);
    historyCount_ = 0;
    sizeScratch();
}

void AmpEngineImpl::sizeScratch() {
    for (std::vector<float>* buffer : {&replayIn_, &replayOut_, &genericOut_, &fusedOut_})
        buffer->assign(static_cast<size_t>(coreBlock_), 0.0f);
}

void AmpEngineImpl::setKernelMode(unsigned mode) {
    if (kernelSwitching_ && mode <= 2) requestedMode_ = mode;
}

EngineStatus AmpEngineImpl::status() const {
    EngineStatus s;
    s.kernelMode = static_cast<int>(currentMode_);
    s.modeSwitching = kernelSwitching_ && (modeState_ != 0 || currentMode_ != requestedMode_);
    const ModelRef playing = current_.slot >= 0 ? current_ : resolveSelection();
    s.fusedKernel = playing.slot >= 0 && modelAt(playing).fusedKernel() != nullptr;
    return s;
}

ParametricWaveNet& AmpEngineImpl::modelAt(const ModelRef& ref) const {
    return *slots_[static_cast<size_t>(ref.slot)]->models[ref.model];
}

void AmpEngineImpl::renderKernelMode(const ModelRef& ref, const float* in, float* scaled, float* out, int k) {
    if (!fusedEnabled_ && !kernelSwitching_) {
        runGeneric(ref, in, scaled, out, k);
        return;
    }
    const unsigned m = currentMode_;
    if (m != 0 && modelAt(ref).fusedKernel()) {
        if (m == 1) {
            runPaths(ref, in, scaled, genericOut_.data(), out, k, kFusedPath);
        } else {
            runPaths(ref, in, scaled, genericOut_.data(), out, k, kGenericPath | kFusedPath);
            for (int j = 0; j < k; ++j) out[j] -= genericOut_[static_cast<size_t>(j)];
        }
        return;
    }
    runGeneric(ref, in, scaled, out, k);
    // Without a fused kernel there is no difference to hear.
    if (m == 2) std::fill(out, out + k, 0.0f);
}

void AmpEngineImpl::runPaths(const ModelRef& ref, const float* in, float* scaled, float* genericOut, float* fusedOut,
                             int k, int paths) {
    EngineChannel& channel = *slots_[static_cast<size_t>(ref.slot)];
    ParametricWaveNet& model = *channel.models[ref.model];
    const float g = channel.inputGain[ref.model];
    for (int j = 0; j < k; ++j) scaled[j] = g * in[j];
    const float* knobs = channel.rampInBlock ? channel.knobNext : channel.knobCurrent;

    // Each path has its own guard, so a diverging path mutes only itself.
    if (paths & kGenericPath) {
        if (channel.rampInBlock)
            model.processKnobRamp(scaled, genericOut, k, channel.knobNext);
        else
            model.process(scaled, genericOut, k);
        if (!isFiniteEnergy(genericOut, k)) {
            model.reset();
            model.setGraphKnobs(knobs);
            std::fill(genericOut, genericOut + k, 0.0f);
            ++faultCount_;
        }
    }
    if (paths & kFusedPath) {
        FusedNet& fused = *model.fusedKernel();
        if (channel.rampInBlock)
            fused.processKnobRamp(scaled, fusedOut, k, channel.knobNext);
        else
            fused.process(scaled, fusedOut, k);
        if (!isFiniteEnergy(fusedOut, k)) {
            fused.reset();
            fused.setKnobs(knobs);
            std::fill(fusedOut, fusedOut + k, 0.0f);
            ++faultCount_;
        }
    }
}

void AmpEngineImpl::writeHistory(const float* in, int k) {
    for (int j = 0; j < k; ++j)
        history_[static_cast<size_t>((historyCount_ + static_cast<std::uint64_t>(j)) % kHistoryLength)] = in[j];
    historyCount_ += static_cast<std::uint64_t>(k);
}

void AmpEngineImpl::startKernelSwitch() {
    fromMode_ = currentMode_;
    toMode_ = requestedMode_;
    EngineChannel& channel = *slots_[static_cast<size_t>(current_.slot)];
    ParametricWaveNet& model = *channel.models[current_.model];
    FusedNet* fused = model.fusedKernel();
    if (!fused) {
        // Nothing but the generic graph can play: the mode changes at once.
        currentMode_ = requestedMode_;
        return;
    }
    if (fromMode_ == 2) {
        // Both paths are running already.
        modeState_ = 2;
        modePos_ = 0;
        return;
    }
    if (fromMode_ == 0) {
        incomingFused_ = 1;
        fused->reset();
        fused->setKnobs(channel.knobCurrent);
    } else {
        incomingFused_ = 0;
        model.reset();
        model.setGraphKnobs(channel.knobCurrent);
    }
    // The ring keeps a margin of five sub-blocks ahead of the replay, which
    // gains at least two sub-blocks' worth on the writer per step.
    const std::uint64_t margin = kHistoryLength - 5 * static_cast<std::uint64_t>(coreBlock_);
    const std::uint64_t length =
        std::min({static_cast<std::uint64_t>(model.receptiveField()), historyCount_, margin});
    replayPos_ = historyCount_ - length;
    modeState_ = 1;
    if (length == 0) {
        modeState_ = 2;
        modePos_ = 0;
    }
}

void AmpEngineImpl::replayHistory(int k) {
    EngineChannel& channel = *slots_[static_cast<size_t>(current_.slot)];
    ParametricWaveNet& model = *channel.models[current_.model];
    FusedNet* fused = model.fusedKernel();
    const float g = channel.inputGain[current_.model];
    std::uint64_t budget = 3 * static_cast<std::uint64_t>(std::max(kRampSubBlock, k));
    while (replayPos_ < historyCount_) {
        const std::uint64_t c = std::min({budget, historyCount_ - replayPos_, static_cast<std::uint64_t>(coreBlock_)});
        const int n = static_cast<int>(c);
        for (int j = 0; j < n; ++j)
            replayIn_[static_cast<size_t>(j)] =
                g * history_[static_cast<size_t>((replayPos_ + static_cast<std::uint64_t>(j)) % kHistoryLength)];
        // The output is only there to move the state; the path's own guard
        // catches a divergence once it plays.
        if (incomingFused_ == 1)
            fused->process(replayIn_.data(), replayOut_.data(), n);
        else
            model.process(replayIn_.data(), replayOut_.data(), n);
        replayPos_ += c;
        if (c == budget) break;
        budget -= c;
    }
    if (replayPos_ < historyCount_) return;
    // Knob changes made during the replay reach the path now.
    if (incomingFused_ == 1)
        fused->setKnobs(channel.knobCurrent);
    else
        model.setGraphKnobs(channel.knobCurrent);
    modeState_ = 2;
    modePos_ = 0;
}

void AmpEngineImpl::crossfadeKernelModes(const float* in, float* out, int k) {
    float* generic = genericOut_.data();
    float* fused = fusedOut_.data();
    runPaths(current_, in, currentIn_.data(), generic, fused, k, kGenericPath | kFusedPath);
    const double length = static_cast<double>(modeLength_);
    auto sig = [&](unsigned mode, int j) {
        const float a = generic[j];
        const float b = fused[j];
        return mode == 0 ? a : mode == 1 ? b : b - a;
    };
    for (int j = 0; j < k; ++j) {
        const double t = std::min(1.0, static_cast<double>(modePos_ + j + 1) / length);
        const float w = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * t));
        const float from = sig(fromMode_, j);
        out[j] = from + w * (sig(toMode_, j) - from);
    }
    modePos_ += k;
    if (modePos_ >= modeLength_) {
        currentMode_ = toMode_;
        modeState_ = 0;
    }
}

}  // namespace vesh
