/*
 * Creates and destroys the chain, takes its settings and reports its status. Order, quality and
 * calibration go into atomics, and the status getters read atomics too, so neither side waits for
 * a model being built. Building itself happens in the worker's pass, which a quality change wakes.
 */
#include <algorithm>

#include "plugin/chain/background_worker.h"
#include "plugin/chain/nam_chain_impl.h"

namespace OlvarenVesh {

std::unique_ptr<INamChain> makeNamChain() { return std::make_unique<NamChain>(); }

NamChain::NamChain() {
    // Last: the worker must never see a half-built chain.
    BackgroundWorker::instance().add(this);
}

NamChain::~NamChain() {
    // First: once remove returns, no pass runs inside this chain.
    BackgroundWorker::instance().remove(this);
    // The slot owns these models through raw pointers, so they are deleted here, along with
    // whatever the hand-over still holds.
    for (Slot& s : slots_) {
        s.handOver.clear();
        delete s.current;
        delete s.incoming;
        s.current = nullptr;
        s.incoming = nullptr;
    }
}

std::string NamChain::slotPath(int slot) const {
    if (!validSlot(slot)) return {};
    // loadSlot writes the path under the same mutex; the copy is made before the lock is released.
    std::lock_guard<std::mutex> lock(requestMutex_);
    return slots_[slot].path;
}

void NamChain::setOrder(const int* slots, int count) {
    // The order must be stored first, since updateTotalLatency reads it back.
    requestedOrder_.store(packChainOrder(slots, count), std::memory_order_relaxed);
    updateTotalLatency();
}

void NamChain::setSlotSettings(int slot, const ChainSlotSettings& settings) {
    if (!validSlot(slot)) return;
    Slot& s = slots_[slot];
    s.settings = settings;
    // Maps 0 to 10 onto -10 to +10 dB: 5 gives 0 and 7.5 gives 5. With the tone stack off, all
    // bands aim at 0 dB.
    auto toneDb = [&](float band) { return settings.toneOn ? (std::clamp(band, 0.0f, 10.0f) - 5.0f) * 2.0 : 0.0; };
    s.tone.setTargets(toneDb(settings.bass), toneDb(settings.middle), toneDb(settings.treble));
}

void NamChain::setHighQuality(bool highQuality) {
    // exchange returns the old value, so the worker is woken only by a real change.
    if (highQuality_.exchange(highQuality, std::memory_order_relaxed) != highQuality)
        BackgroundWorker::instance().kick();
}

void NamChain::setCalibration(float inputDbu, float outputDbu) {
    calibrationInputDbu_.store(inputDbu, std::memory_order_relaxed);
    calibrationOutputDbu_.store(outputDbu, std::memory_order_relaxed);
}

int NamChain::totalLatency() const { return totalLatency_.load(std::memory_order_relaxed); }

void NamChain::updateTotalLatency() {
    int order[kMaxOrder];
    const int count = unpackChainOrder(requestedOrder_.load(std::memory_order_relaxed), order);
    int total = 0;
    // Sums the requested order, not the one now playing; a bypassed slot still counts, as its
    // input is passed on delayed.
    for (int i = 0; i < count; ++i) total += slots_[order[i]].latency.load(std::memory_order_relaxed);
    totalLatency_.store(total, std::memory_order_relaxed);
}

ChainSlotStatus NamChain::slotStatus(int slot) const {
    if (!validSlot(slot)) return {};
    const Slot& s = slots_[slot];
    ChainSlotStatus status;
    status.state = s.state.load(std::memory_order_relaxed);
    status.inOrder = s.reportedInOrder.load(std::memory_order_relaxed);
    status.audible = s.audible.load(std::memory_order_relaxed);
    status.cpu = s.cpuCopy.load(std::memory_order_relaxed);
    status.latency = s.latency.load(std::memory_order_relaxed);
    return status;
}

float NamChain::cpuLoad() const { return cpuLoad_.load(std::memory_order_relaxed); }

bool NamChain::isReady() const {
    if (!settled_.load(std::memory_order_relaxed)) return false;
    for (const Slot& s : slots_) {
        // Generations are compared, not states, because a failed load also completes its
        // generation: a slot in error does not hold the chain back.
        if (s.completedGeneration.load(std::memory_order_relaxed) !=
            s.requestGeneration.load(std::memory_order_relaxed))
            return false;
        // A model that is built but not yet taken by the audio thread still counts as unfinished
        // work.
        if (s.handOver.pendingFull()) return false;
    }
    return true;
}

}  // namespace OlvarenVesh
