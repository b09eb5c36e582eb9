// The engine's side of the kernel modes: which path of the playing model runs
// in each mode, and the stale path's reset and replay when a live switch
// starts (the switcher holds the history, replay position and crossfade).

#include <algorithm>
#include <string>

#include "engine/amp/amp_engine_impl.h"
#include "engine/amp/model_paths.h"
#include "engine/fused/fused_attach.h"
#include "engine/model/model_info.h"

namespace vesh {

// Calling this before any model loads is the simple case. When it comes later, it goes through the
// loaded models and attaches a kernel to each one that lacks it and still has its record. A false
// return doesn't undo anything: fused mode stays on, and the models named in the error play their
// generic graph.
bool AmpEngineImpl::enableFusedKernels(std::string* error) {
    const bool wasInUse = modesInUse();
    fusedEnabled_ = true;
    // Once live switching is enabled, the switcher's own mode stands and isn't forced to Fused.
    if (!modes_.enabled()) modes_.force(KernelMode::Fused);
    if (!modes_.sized()) sizeModeBuffers();
    if (wasInUse) return true;
    // Models loaded before were built without kernels.
    std::string missing;
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        EngineSlot* channel = slots_[s].get();
        if (!channel) continue;
        for (int i = 0; i < 2; ++i) {
            ParametricWaveNet* model = channel->network[i].get();
            if (!model || model->fusedKernel()) continue;
            const ModelInfo* record = channel->record[i].get();
            if (record) {
                // A model the fused network cannot take plays its generic
                // graph, as after a load.
                attachFusedKernel(*model, record->config, record->weights, nullptr, true);
                continue;
            }
            // Collects entries such as "0 eco, 2 hq" for one message, so a model without a record
            // doesn't stop the others from getting their kernels.
            missing += (missing.empty() ? "" : ", ") + std::to_string(s) + (i == 0 ? " eco" : " hq");
        }
    }
    if (missing.empty()) return true;
    if (error)
        *error = "fused kernels enabled after loading: slot " + missing +
                 " kept no model record (channel export off) and plays the generic graph";
    return false;
}

// From here on stepCore() records its input at every step, and a later switch replays that
// history. Repeated calls change nothing.
void AmpEngineImpl::enableKernelSwitching() {
    if (modes_.enabled()) return;
    modes_.enable();
    sizeModeBuffers();
}

EngineStatus AmpEngineImpl::status() const {
    EngineStatus s;
    s.kernelMode = modes_.current();
    // Also true for a request that hasn't started yet, when the state is still Idle but the
    // current and requested modes differ.
    s.modeSwitching =
        modes_.enabled() && (modes_.state() != KernelModeSwitcher::State::Idle || modes_.current() != modes_.requested());
    // Before the first core step nothing plays, so this reports on the model that would be chosen.
    // The slot stays negative if there is none.
    const ModelRef playing = crossfade_.current().slot >= 0 ? crossfade_.current() : resolveSelection();
    s.fusedKernel = playing.slot >= 0 && modelAt(playing).fusedKernel() != nullptr;
    return s;
}

// Renders k samples of one model in the current mode and adds the path's returned count to
// faultCount_. During a slot or quality switch stepCore() calls it twice per step, for the
// outgoing and the incoming model, each with its own buffers.
void AmpEngineImpl::renderKernelMode(const ModelRef& ref, const float* in, float* scaled, float* out, int k) {
    EngineSlot& channel = slot(ref);
    ParametricWaveNet& model = modelAt(ref);
    const float gain = channel.inputGain[qualityIndex(ref.model)];
    if (!modesInUse()) {
        faultCount_ += static_cast<std::uint64_t>(runGeneric(model, channel.knobs, gain, in, scaled, out, k));
        return;
    }
    const KernelMode m = modes_.current();
    if (m != KernelMode::Generic && model.fusedKernel()) {
        if (m == KernelMode::Fused) {
            faultCount_ += static_cast<std::uint64_t>(
                runPaths(model, channel.knobs, gain, in, scaled, genericOut_.data(), out, k, kFusedPath));
        } else {
            // Both paths run over the same input, so both keep their state up to date.
            // startKernelSwitch() relies on this when it leaves Difference mode without a replay.
            faultCount_ += static_cast<std::uint64_t>(runPaths(model, channel.knobs, gain, in, scaled,
                                                               genericOut_.data(), out, k, kGenericPath | kFusedPath));
            // A fused sample of 0.50 against a generic one of 0.48 leaves 0.02.
            for (int j = 0; j < k; ++j) out[j] -= genericOut_[static_cast<size_t>(j)];
        }
        return;
    }
    // The generic graph runs even when its output is then replaced by silence, so its state keeps
    // following the input.
    faultCount_ += static_cast<std::uint64_t>(runGeneric(model, channel.knobs, gain, in, scaled, out, k));
    // Without a fused kernel there is no difference to hear.
    if (m == KernelMode::Difference) std::fill(out, out + k, 0.0f);
}

// processCore() calls this only with a mode request pending and no slot or quality switch running,
// so the current model stays the one being prepared.
void AmpEngineImpl::startKernelSwitch() {
    const ModelRef current = crossfade_.current();
    EngineSlot& channel = slot(current);
    ParametricWaveNet& model = modelAt(current);
    FusedNet* fused = model.fusedKernel();
    if (!fused) {
        modes_.switchAtOnce();
        return;
    }
    if (modes_.current() == KernelMode::Difference) {
        modes_.crossfadeNow();
        return;
    }
    // The path that has not been playing holds old state. It is cleared and given the present knob
    // values, then fed one receptive field of recorded input before it may be heard.
    const bool intoFused = modes_.current() == KernelMode::Generic;
    if (intoFused) {
        fused->reset();
        fused->setKnobs(channel.knobs.current);
    } else {
        model.reset();
        model.setGraphKnobs(channel.knobs.current);
    }
    modes_.beginReplay(static_cast<std::uint64_t>(model.receptiveField()), coreBlock(), intoFused);
}

// Runs at the end of a step, after the audible path has rendered, and advances the silent path by
// a share of the history tied to k.
void AmpEngineImpl::replayHistory(int k) {
    const ModelRef current = crossfade_.current();
    EngineSlot& channel = slot(current);
    ParametricWaveNet& model = modelAt(current);
    FusedNet* fused = model.fusedKernel();
    const bool intoFused = modes_.replayIntoFused();
    // The output is only there to move the state; the path's own guard
    // catches a divergence once it plays.
    const bool caughtUp =
        modes_.replay(k, coreBlock(), channel.inputGain[qualityIndex(current.model)], [&](float* in, float* out, int n) {
            if (intoFused)
                fused->process(in, out, n);
            else
                model.process(in, out, n);
        });
    if (!caughtUp) return;
    // Knob changes made during the replay reach the path now.
    if (intoFused)
        fused->setKnobs(channel.knobs.current);
    else
        model.setGraphKnobs(channel.knobs.current);
}

// Takes the place of renderKernelMode() while modes fade: both paths render the same k samples
// into separate buffers, which are then mixed into out.
void AmpEngineImpl::crossfadeKernelModes(const float* in, float* out, int k) {
    const ModelRef current = crossfade_.current();
    EngineSlot& channel = slot(current);
    faultCount_ += static_cast<std::uint64_t>(runPaths(modelAt(current), channel.knobs,
                                                       channel.inputGain[qualityIndex(current.model)], in,
                                                       currentIn_.data(), genericOut_.data(), fusedOut_.data(), k,
                                                       kGenericPath | kFusedPath));
    modes_.crossfade(genericOut_.data(), fusedOut_.data(), out, k);
}

}  // namespace vesh
