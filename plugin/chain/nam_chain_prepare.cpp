/*
 * Brings the chain into a settled state with no fade left running. Preparing fixes the sample
 * rate, sizes the buffers and delay rings, and turns fade times into sample counts before the
 * models are rebuilt; a reset keeps models that still match the request. Both paths hold the state
 * mutex and end in the same settling step. That step deletes models and rewrites fields which
 * process() uses without a lock, so neither may run while a block is being processed.
 */
#include <algorithm>
#include <cmath>

#include "engine/bridge/bridge_delay.h"
#include "plugin/chain/level_gain.h"
#include "plugin/chain/nam_chain_impl.h"

namespace OlvarenVesh {

namespace {

// The minimum of one sample keeps the results usable as divisors: 0.02 s at 48000 Hz gives 960,
// hence a fade step of 1/960.
int samplesFor(double seconds, double rate) { return std::max(static_cast<int>(std::lround(seconds * rate)), 1); }

}  // namespace

void NamChain::prepare(double sampleRate, int maxBlock) {
    std::lock_guard<std::mutex> state(stateMutex_);
    sampleRate_ = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    maxBlock_ = std::max(maxBlock, 1);

    for (auto* buffer : {&modelInput_, &incomingOutput_, &wetOutput_, &dryOutput_})
        buffer->assign(static_cast<size_t>(maxBlock_), 0.0f);

    // The ring holds a block plus the longest delay any capture can have at
    // this rate, so that the dry path is delayed by exactly the latency the
    // host compensates.
    const int longestLatency = std::max(vesh::captureLatency(kLowestCaptureRate, sampleRate_, false), kMinRingDelay);
    for (Slot& s : slots_) {
        s.dry.prepare(maxBlock_, longestLatency);
        s.tone.setSampleRate(sampleRate_);
        s.tone.reset();
    }
    // Each slot was prepared with the same arguments, so one slot's limit serves for all.
    // slotDelayTarget clamps to it, so it must be set before settle() runs.
    maxDryDelay_ = slots_[0].dry.maxDelay();

    modelCrossfadeLength_ = samplesFor(0.025, sampleRate_);
    fadeStep_ = 1.0f / static_cast<float>(samplesFor(0.02, sampleRate_));
    delayCrossfadeLength_ = samplesFor(0.02, sampleRate_);
    levelRampLength_ = samplesFor(0.03, sampleRate_);

    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        for (Slot& s : slots_) s.latency.store(requestLatency(s), std::memory_order_relaxed);
    }
    updateTotalLatency();
    prepared_.store(true, std::memory_order_relaxed);
    settle(true);
}

void NamChain::reset() {
    std::lock_guard<std::mutex> state(stateMutex_);
    if (prepared_.load(std::memory_order_relaxed)) settle(false);
}

void NamChain::settle(bool rebuild) {
    const bool highQuality = highQuality_.load(std::memory_order_relaxed);
    for (int index = 0; index < kSlots; ++index) {
        Slot& s = slots_[index];
        s.handOver.clear();
        delete s.incoming;
        s.incoming = nullptr;

        const std::uint64_t generation = s.requestGeneration.load(std::memory_order_relaxed);
        // A model survives only a plain reset, and only if it belongs to the newest request and,
        // in a slimmable slot, was built at the present quality setting.
        const bool keep = !rebuild && s.current && s.current->generation == generation &&
                          (!s.slimmable || s.current->highQuality == highQuality);
        if (keep) {
            if (s.current->model) s.current->model->reset();
        } else {
            delete s.current;
            s.current = nullptr;
            s.current = loadModel(index, generation, highQuality);
        }
        s.current->rampsPrimed = false;
        s.current->used = false;
        s.current->faultReported = false;

        s.reloadRequested.store(false, std::memory_order_relaxed);
        s.freshCopyRequested.store(false, std::memory_order_relaxed);
        s.failFade = false;
        s.freshCopyAsked = false;
        s.leaving = false;
        s.crossfadeCount = 0;

        s.dry.clear();
        // Read after the model is in place, because the target is that model's latency when there
        // is one.
        s.dryDelay = s.previousDryDelay = slotDelayTarget(s);
        s.delayCrossfading = false;
        s.delayCrossfadeCount = 0;
        s.outputRamp.set(levelGain(s.settings.outputLevelDb));
        s.tone.reset();
        s.inOrder = false;
    }

    seenOrder_ = requestedOrder_.load(std::memory_order_relaxed);
    currentOrderCount_ = unpackChainOrder(seenOrder_, currentOrder_);
    for (int i = 0; i < currentOrderCount_; ++i) slots_[currentOrder_[i]].inOrder = true;
    orderChangePending_ = false;

    // This needs a second pass: slotWantsSound reads inOrder, which is complete only now. Fades
    // jump to their end values, so a slot that should sound starts at full level.
    bool anyWants = false;
    for (Slot& s : slots_) {
        const bool wants = slotWantsSound(s);
        anyWants = anyWants || wants;
        s.fade = wants ? 1.0f : 0.0f;
        s.reportedInOrder.store(s.inOrder, std::memory_order_relaxed);
        s.audible.store(s.inOrder && s.fade > 0.0f, std::memory_order_relaxed);
    }
    clipFade_ = anyWants ? 1.0f : 0.0f;
    settled_.store(true, std::memory_order_relaxed);
}

}  // namespace OlvarenVesh
