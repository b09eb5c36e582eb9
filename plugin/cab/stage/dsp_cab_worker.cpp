// The background worker's pass: debounce the settings, build, publish.

#include "plugin/cab/stage/dsp_cab.h"

namespace OlvarenVesh {

namespace {

// Settings still for this long start a build; a build starts at the latest
// this long after the first change of a burst.
constexpr int64_t kSettleNs = 40'000'000;
constexpr int64_t kMaxWaitNs = 150'000'000;

}  // namespace

void DspCab::run() {
    {
        std::lock_guard<std::mutex> lock(configMutex_);
        try {
            runLocked(true);
        } catch (...) {
            // Only the build record itself can fail to allocate (the build
            // catches everything inside it); the next pass tries again.
        }
    }
    completedRuns_.fetch_add(1, std::memory_order_release);
}

void DspCab::completePendingWork() {
    std::lock_guard<std::mutex> lock(configMutex_);
    try {
        runLocked(false);
    } catch (...) {
        // Out of memory for the build record: the block plays the cabinet it
        // has, as it would in real time.
    }
}

void DspCab::runLocked(bool settle) {
    if (!prepared_) return;
    handOver_.freeRetired();
    // One build at a time: the audio thread has not taken the last one.
    if (handOver_.pendingFull()) return;

    const CabConfig snapshot = configSnapshot();
    const bool atOnce = rebuildAtOnce_.load(std::memory_order_relaxed);
    if (!atOnce) {
        if (snapshot == appliedConfig_) {
            changePending_ = false;
            return;
        }
        CabConfig engineOnly = appliedConfig_;
        engineOnly.preferFast = snapshot.preferFast;
        // A new convolver engine alone needs no settle time, nor does a
        // caller that waits for the build.
        if (settle && !(engineOnly == snapshot)) {
            const int64_t t = now();
            if (!changePending_) firstChangeNs_ = t;
            if (!changePending_ || !(snapshot == seenConfig_)) {
                changePending_ = true;
                seenConfig_ = snapshot;
                lastChangeNs_ = t;
            }
            if (t - lastChangeNs_ < kSettleNs && t - firstChangeNs_ < kMaxWaitNs) return;
        }
    }

    rebuildAtOnce_.store(false, std::memory_order_relaxed);
    changePending_ = false;
    std::unique_ptr<BuiltPair> build;
    try {
        build = buildIrPair(snapshot);
    } catch (...) {
        if (atOnce) rebuildAtOnce_.store(true, std::memory_order_relaxed);
        throw;
    }
    appliedConfig_ = snapshot;
    handOver_.publish(build.release());
    publishedBuilds_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace OlvarenVesh
