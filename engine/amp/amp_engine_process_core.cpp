// The 48000 Hz core: plays the selected slot and model, crossfades slot and
// quality switches, ramps knobs in short sub-blocks and mutes a model whose
// output turns non-finite.
//
// Requests only change the wanted selection and knob targets; the loop acts
// on them at sub-block boundaries. A switch fades the incoming model in with
// a raised cosine over switchLength_ samples and cannot be interrupted: a
// request made meanwhile waits for it to end.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/amp/amp_engine_impl.h"
#include "engine/amp/amp_engine_process.h"

namespace vesh {

bool AmpEngineImpl::playable(const ModelRef& ref) const {
    return ref.slot >= 0 && ref.slot < slotCount() && slots_[static_cast<size_t>(ref.slot)]->models[ref.model];
}

ModelRef AmpEngineImpl::resolveSelection() const {
    if (requestedSlot_ < 0 || requestedSlot_ >= slotCount()) return {};
    const EngineChannel& channel = *slots_[static_cast<size_t>(requestedSlot_)];
    if (channel.models[requestedQuality_]) return {requestedSlot_, requestedQuality_};
    const int other = 1 - requestedQuality_;
    if (channel.models[other]) return {requestedSlot_, other};
    return {};
}

void AmpEngineImpl::startModelFresh(const ModelRef& ref) {
    EngineChannel& channel = *slots_[static_cast<size_t>(ref.slot)];
    ParametricWaveNet& model = *channel.models[ref.model];
    FusedNet* fused = model.fusedKernel();
    // Without kernel switching a model with a fused kernel never plays its
    // generic graph, so that graph need not be reset.
    if (!(fusedEnabled_ && !kernelSwitching_ && fused)) model.reset();
    if (fused) fused->reset();
    model.setKnobs(channel.knobCurrent);
}

void AmpEngineImpl::startPlay(const ModelRef& ref) {
    current_ = ref;
    EngineChannel& channel = *slots_[static_cast<size_t>(ref.slot)];
    for (int i = 0; i < channel.knobCount; ++i) channel.knobCurrent[i] = channel.knobNext[i] = channel.knobTarget[i];
    channel.rampRemaining = 0;
    startModelFresh(ref);
}

void AmpEngineImpl::startSwitch(const ModelRef& incoming, bool slotChanged) {
    EngineChannel& channel = *slots_[static_cast<size_t>(incoming.slot)];
    if (slotChanged) {
        // A new slot enters at its target values, without a ramp.
        for (int i = 0; i < channel.knobCount; ++i)
            channel.knobCurrent[i] = channel.knobNext[i] = channel.knobTarget[i];
        channel.rampRemaining = 0;
    }
    startModelFresh(incoming);
}

void AmpEngineImpl::openKnobBlock(EngineChannel& channel, int k) {
    if (channel.blockOpen) return;
    channel.blockOpen = true;
    channel.rampInBlock = channel.rampRemaining > 0;
    if (!channel.rampInBlock) return;
    const bool ends = channel.rampRemaining <= k;
    const float steps = static_cast<float>(k);
    for (int i = 0; i < channel.knobCount; ++i)
        channel.knobNext[i] = ends ? channel.knobTarget[i] : channel.knobCurrent[i] + steps * channel.knobStep[i];
}

void AmpEngineImpl::closeKnobBlock(EngineChannel& channel, int k) {
    if (!channel.blockOpen) return;
    channel.blockOpen = false;
    if (!channel.rampInBlock) return;
    std::copy(channel.knobNext, channel.knobNext + channel.knobCount, channel.knobCurrent);
    channel.rampInBlock = false;
    channel.rampRemaining = std::max(0, channel.rampRemaining - k);
}

void AmpEngineImpl::runGeneric(const ModelRef& ref, const float* in, float* scaled, float* out, int k) {
    EngineChannel& channel = *slots_[static_cast<size_t>(ref.slot)];
    ParametricWaveNet& model = *channel.models[ref.model];
    const float g = channel.inputGain[ref.model];
    for (int j = 0; j < k; ++j) scaled[j] = g * in[j];
    if (channel.rampInBlock)
        model.processKnobRamp(scaled, out, k, channel.knobNext);
    else
        model.process(scaled, out, k);
    if (isFiniteEnergy(out, k)) return;
    // A diverged network would stay diverged: back to its settled state and
    // silent for this sub-block only.
    model.reset();
    model.setKnobs(channel.rampInBlock ? channel.knobNext : channel.knobCurrent);
    std::fill(out, out + k, 0.0f);
    ++faultCount_;
}

void AmpEngineImpl::processCore(const float* in, float* out, int n) {
    for (int b = 0; b < n;) {
        if (current_.slot < 0) {
            const ModelRef start = resolveSelection();
            if (start.slot < 0) {
                if (in != out) std::copy(in + b, in + n, out + b);
                return;
            }
            startPlay(start);
        }

        // A mode switch and a slot or quality switch never overlap; a
        // pending mode switch goes first.
        if (kernelSwitching_ && !switching_ && modeState_ == 0 && currentMode_ != requestedMode_)
            startKernelSwitch();

        if (!switching_ && modeState_ == 0) {
            const ModelRef wanted = resolveSelection();
            if (wanted.slot >= 0 && (wanted.slot != current_.slot || wanted.model != current_.model)) {
                incoming_ = wanted;
                switching_ = true;
                switchPos_ = 0;
                startSwitch(incoming_, wanted.slot != current_.slot);
            }
        }

        EngineChannel& cur = *slots_[static_cast<size_t>(current_.slot)];
        EngineChannel* inc = switching_ ? slots_[static_cast<size_t>(incoming_.slot)].get() : nullptr;
        if (inc == &cur) inc = nullptr;

        int k = std::min(coreBlock_, n - b);
        const bool fusedSteady = (fusedEnabled_ || kernelSwitching_) && modeState_ == 0 && !switching_ &&
                                 currentMode_ == 1 && cur.models[current_.model]->fusedKernel() != nullptr;
        if (fusedSteady) {
            if (cur.rampRemaining > 0) k = std::min(k, cur.rampRemaining);
        } else {
            if (cur.rampRemaining > 0 || (inc && inc->rampRemaining > 0) || switching_) k = std::min(k, kRampSubBlock);
            if (switching_) k = std::min(k, switchLength_ - switchPos_);
            if (modeState_ == 2) k = std::min({k, kRampSubBlock, modeLength_ - modePos_});
        }

        const float* src = in + b;
        float* dst = out + b;
        if (kernelSwitching_) writeHistory(src, k);

        openKnobBlock(cur, k);
        if (inc) openKnobBlock(*inc, k);

        if (modeState_ == 2) {
            crossfadeKernelModes(src, dst, k);
        } else {
            renderKernelMode(current_, src, currentIn_.data(), currentOut_.data(), k);
            if (switching_) {
                renderKernelMode(incoming_, src, incomingIn_.data(), incomingOut_.data(), k);
                const double length = static_cast<double>(switchLength_);
                for (int j = 0; j < k; ++j) {
                    const float w = static_cast<float>(
                        0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(switchPos_ + j + 1) / length));
                    const float a = currentOut_[static_cast<size_t>(j)];
                    dst[j] = a + w * (incomingOut_[static_cast<size_t>(j)] - a);
                }
                switchPos_ += k;
            } else {
                std::copy(currentOut_.begin(), currentOut_.begin() + k, dst);
            }
        }

        closeKnobBlock(cur, k);
        if (inc) closeKnobBlock(*inc, k);

        if (switching_ && switchPos_ >= switchLength_) {
            // The outgoing model is left as it is; it starts fresh when it is
            // switched to again.
            current_ = incoming_;
            incoming_ = ModelRef{};
            switching_ = false;
        }
        if (modeState_ == 1) replayHistory(k);
        b += k;
    }
}

}  // namespace vesh
