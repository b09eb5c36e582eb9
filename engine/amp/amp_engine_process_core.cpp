// The 48000 Hz core: plays the selected slot and model, crossfades slot and
// quality switches, ramps knobs in short sub-blocks and mutes a model whose
// output turns non-finite.
//
// Requests only change the wanted selection and knob targets; the loop acts
// on them at sub-block boundaries.

#include <algorithm>

#include "engine/amp/amp_engine_impl.h"
#include "engine/amp/core_step.h"
#include "engine/amp/model_paths.h"

namespace vesh {

ModelRef AmpEngineImpl::resolveSelection() const {
    if (requestedSlot_ < 0 || requestedSlot_ >= slotCount()) return {};
    const EngineSlot& channel = *slots_[static_cast<size_t>(requestedSlot_)];
    // A stand-in for a failed load is never switched to.
    if (channel.failed) return {};
    if (channel.model(requestedQuality_)) return {requestedSlot_, requestedQuality_};
    const ModelQuality other = otherQuality(requestedQuality_);
    if (channel.model(other)) return {requestedSlot_, other};
    return {};
}

void AmpEngineImpl::startModelFresh(const ModelRef& ref) {
    EngineSlot& channel = slot(ref);
    ParametricWaveNet& model = modelAt(ref);
    FusedNet* fused = model.fusedKernel();
    // Without kernel switching a model with a fused kernel never plays its
    // generic graph, so that graph need not be reset.
    if (!(fusedEnabled_ && !modes_.enabled() && fused)) model.reset();
    if (fused) fused->reset();
    model.setKnobs(channel.knobs.current);
}

void AmpEngineImpl::startPlay(const ModelRef& ref) {
    crossfade_.play(ref);
    slot(ref).knobs.settle();
    startModelFresh(ref);
}

void AmpEngineImpl::startSwitch(const ModelRef& incoming, bool slotChanged) {
    // A new slot enters at its target values, without a ramp.
    if (slotChanged) slot(incoming).knobs.settle();
    startModelFresh(incoming);
}

void AmpEngineImpl::processCore(const float* in, float* out, int n) {
    for (int b = 0; b < n;) {
        if (crossfade_.current().slot < 0) {
            const ModelRef start = resolveSelection();
            if (start.slot < 0) {
                if (in != out) std::copy(in + b, in + n, out + b);
                return;
            }
            startPlay(start);
        }

        // A mode switch and a slot or quality switch never overlap; a
        // pending mode switch goes first.
        if (!crossfade_.switching() && modes_.pending()) startKernelSwitch();

        const ModelRef current = crossfade_.current();
        if (!crossfade_.switching() && modes_.state() == KernelModeSwitcher::State::Idle) {
            const ModelRef wanted = resolveSelection();
            if (wanted.slot >= 0 && !(wanted == current)) {
                crossfade_.begin(wanted);
                startSwitch(wanted, wanted.slot != current.slot);
            }
        }

        const bool switching = crossfade_.switching();
        EngineSlot& cur = slot(current);
        EngineSlot* inc = switching ? &slot(crossfade_.incoming()) : nullptr;
        if (inc == &cur) inc = nullptr;

        CoreStepLimits limits;
        limits.coreBlock = coreBlock();
        limits.left = n - b;
        limits.fusedSteady = modesInUse() && modes_.state() == KernelModeSwitcher::State::Idle && !switching &&
                             modes_.current() == KernelMode::Fused && modelAt(current).fusedKernel() != nullptr;
        limits.rampRemaining = cur.knobs.remaining;
        limits.incomingRamps = inc && inc->knobs.remaining > 0;
        limits.switching = switching;
        limits.switchLeft = crossfade_.left();
        limits.modeCrossfading = modes_.state() == KernelModeSwitcher::State::Crossfading;
        limits.modeLeft = modes_.modeLeft();
        const int k = coreStepLength(limits);

        stepCore(in + b, out + b, k);
        b += k;
    }
}

void AmpEngineImpl::stepCore(const float* src, float* dst, int k) {
    const ModelRef current = crossfade_.current();
    EngineSlot& cur = slot(current);
    EngineSlot* inc = crossfade_.switching() ? &slot(crossfade_.incoming()) : nullptr;
    if (inc == &cur) inc = nullptr;

    if (modes_.enabled()) modes_.record(src, k);

    cur.knobs.openBlock(k);
    if (inc) inc->knobs.openBlock(k);

    if (modes_.state() == KernelModeSwitcher::State::Crossfading) {
        crossfadeKernelModes(src, dst, k);
    } else {
        renderKernelMode(current, src, currentIn_.data(), currentOut_.data(), k);
        if (crossfade_.switching()) {
            renderKernelMode(crossfade_.incoming(), src, incomingIn_.data(), incomingOut_.data(), k);
            crossfade_.mix(currentOut_.data(), incomingOut_.data(), dst, k);
        } else {
            std::copy(currentOut_.begin(), currentOut_.begin() + k, dst);
        }
    }

    cur.knobs.closeBlock(k);
    if (inc) inc->knobs.closeBlock(k);

    crossfade_.finishIfDone();
    if (modes_.state() == KernelModeSwitcher::State::Replaying) replayHistory(k);
}

}  // namespace vesh
