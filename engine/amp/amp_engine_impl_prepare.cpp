// Preparing for a host rate and block size, reset and the selection restart.

#include <algorithm>
#include <exception>

#include "engine/amp/amp_engine_impl.h"

namespace vesh {

namespace {

// Below this host rate the core's band would alias on the way down.
constexpr double kAntiAliasBelow = 40000.0;

}  // namespace

void AmpEngineImpl::prepare(double sampleRate, int maxBlock) {
    maxBlock_ = std::max(1, maxBlock);
    const BridgePlan plan = planBridge(
        {.innerRate = kCoreRate, .hostRate = sampleRate, .maxBlock = maxBlock_, .filterBelow = kAntiAliasBelow});
    try {
        runner_.prepare(plan);
        sizeCoreBuffers();
        // A running knob ramp keeps its values; the networks settle at the
        // knobs in force now.
        for (auto& channel : slots_) prepareChannel(*channel);
    } catch (const std::exception&) {
        // prepare has no way to report; a rate the bridge cannot serve (or
        // memory running out) leaves the engine passing its input through,
        // which touches neither the bridge nor any model buffer.
        runner_.passThroughOnly();
    }

    knobRampLength_ = 1440;
    crossfade_.setLength(1200);
    gain_.prepare(runner_.plan().hostRate);
    restartSelection();
}

void AmpEngineImpl::sizeCoreBuffers() {
    const auto n = static_cast<size_t>(coreBlock());
    for (std::vector<float>* buffer : {&currentIn_, &incomingIn_, &currentOut_, &incomingOut_})
        buffer->assign(n, 0.0f);
    if (modesInUse()) sizeModeBuffers();
}

void AmpEngineImpl::sizeModeBuffers() {
    for (std::vector<float>* buffer : {&genericOut_, &fusedOut_})
        buffer->assign(static_cast<size_t>(coreBlock()), 0.0f);
    modes_.size(coreBlock());
}

void AmpEngineImpl::restartSelection() {
    crossfade_.restart();
    modes_.restart();
}

void AmpEngineImpl::snapToSelection() { restartSelection(); }

void AmpEngineImpl::reset() {
    for (auto& channel : slots_) {
        EngineSlot& c = *channel;
        c.knobs.settle();
        for (auto& model : c.network) {
            if (!model) continue;
            model->setKnobs(c.knobs.current);
            if (model->isPrewarmed())
                model->reset();
            else
                model->prewarm();
        }
    }
    runner_.restart();
    restartSelection();
    gain_.snap();
    for (auto& channel : slots_) {
        for (auto& model : channel->network) {
            FusedNet* fused = model ? model->fusedKernel() : nullptr;
            if (!fused) continue;
            if (fused->isPrewarmed())
                fused->reset();
            else
                fused->prewarm();
        }
    }
    // A replay in progress ends here; the history starts again empty.
    modes_.clearHistory();
}

}  // namespace vesh
