#include <algorithm>
#include <exception>

#include "engine/bridge/bridge_delay.h"
#include "plugin/chain/background_worker.h"
#include "plugin/chain/capture_file_reader.h"
#include "plugin/chain/nam_chain_impl.h"

namespace OlvarenVesh {

int NamChain::requestLatency(const Slot& s) const {
    if (s.path.empty()) return 0;
    const double modelRate = s.modelRate > 0.0 ? s.modelRate : 48000.0;
    return std::min(vesh::captureLatency(modelRate, sampleRate_, s.arbitraryRate), maxDryDelay_);
}

void NamChain::loadSlot(int slot, const std::string& utf8Path, double modelRate, bool arbitraryRate) {
    if (!validSlot(slot)) return;
    Slot& s = slots_[slot];
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        // The same file again is a no-op, except after a failed load: the
        // file may have been fixed or created since.
        if (utf8Path == s.path && s.requestGeneration.load(std::memory_order_relaxed) != 0 &&
            s.state.load(std::memory_order_relaxed) != kSlotError)
            return;
        s.path = utf8Path;
        s.modelRate = modelRate;
        s.arbitraryRate = arbitraryRate;
        s.latency.store(requestLatency(s), std::memory_order_relaxed);
        // The state before the generation: a worker that sees the new
        // generation may finish it at once, and its state must not be
        // overwritten by this request's "loading".
        s.state.store(utf8Path.empty() ? kSlotEmpty : kSlotLoading, std::memory_order_relaxed);
        s.requestGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    updateTotalLatency();
    BackgroundWorker::instance().kick();
}

void NamChain::run() {
    // Nothing may leave a task's run: the worker thread does not catch.
    try {
        runPass();
    } catch (...) {
    }
}

void NamChain::runPass() {
    std::lock_guard<std::mutex> state(stateMutex_);
    if (!prepared_.load(std::memory_order_relaxed)) return;
    for (Slot& s : slots_) s.handOver.freeRetired();

    const bool highQuality = highQuality_.load(std::memory_order_relaxed);
    for (int k = 0; k < kSlots; ++k) {
        const int index = (nextSlot_ + k) % kSlots;
        if (!loadIfDue(index, highQuality)) continue;
        nextSlot_ = (index + 1) % kSlots;
        break;
    }
}

void NamChain::completePendingWork() {
    std::lock_guard<std::mutex> state(stateMutex_);
    if (!prepared_.load(std::memory_order_relaxed)) return;
    const bool highQuality = highQuality_.load(std::memory_order_relaxed);
    for (int index = 0; index < kSlots; ++index) {
        Slot& s = slots_[index];
        s.handOver.freeRetired();
        try {
            loadIfDue(index, highQuality);
        } catch (...) {
            // Out of memory for the record: the slot plays on as it would
            // in real time, and the worker tries again.
        }
    }
}

bool NamChain::loadIfDue(int index, bool highQuality) {
    Slot& s = slots_[index];
    if (s.handOver.pendingFull()) return false;
    const std::uint64_t generation = s.requestGeneration.load(std::memory_order_relaxed);
    const bool fresh = generation != s.loadingGeneration || (s.slimmable && highQuality != s.loadingQuality) ||
                       s.reloadRequested.load(std::memory_order_relaxed);
    const bool replacement = !fresh && s.loaded && s.freshCopyRequested.load(std::memory_order_relaxed);
    if (!s.loaded) s.freshCopyRequested.store(false, std::memory_order_relaxed);
    if (!fresh && !replacement) return false;

    s.freshCopyRequested.store(false, std::memory_order_relaxed);
    s.reloadRequested.store(false, std::memory_order_relaxed);
    LoadedModel* record = loadModel(index, generation, highQuality);
    record->replacement = replacement;
    s.handOver.publish(record);
    return true;
}

NamChain::LoadedModel* NamChain::loadModel(int slot, std::uint64_t generation, bool highQuality) {
    Slot& s = slots_[slot];
    auto* record = new LoadedModel;
    record->generation = generation;
    record->highQuality = highQuality;

    std::string path;
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        path = s.path;
    }
    s.loadingGeneration = generation;
    s.loadingQuality = highQuality;

    // A slow load of an old request must not overwrite a newer one's state.
    auto finish = [&](ChainSlotState state, bool loaded) {
        s.loaded = loaded;
        if (!loaded) s.slimmable = false;
        if (generation == s.requestGeneration.load(std::memory_order_relaxed))
            s.state.store(state, std::memory_order_relaxed);
        s.completedGeneration.store(generation, std::memory_order_relaxed);
        return record;
    };

    if (path.empty()) return finish(kSlotEmpty, false);

    // A rebuild of the same request (quality change, fault, prepare) uses the
    // text already read.
    if (generation != s.textGeneration || s.captureText.empty()) {
        s.captureText.clear();
        std::string error;
        if (!readCaptureFile(path, s.captureText, error)) return finish(kSlotError, false);
        s.textGeneration = generation;
    }

    try {
        std::string error;
        record->model =
            vesh::CaptureModel::create(s.captureText, sampleRate_, maxBlock_, highQuality ? 1.0f : 0.0f, &error);
    } catch (...) {
        record->model.reset();
    }
    if (!record->model) return finish(kSlotError, false);
    s.slimmable = record->model->info().slimmable;
    return finish(kSlotReady, true);
}

}  // namespace OlvarenVesh
