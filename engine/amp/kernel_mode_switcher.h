#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/amp/engine_modes.h"

namespace vesh {

// The live switch between kernel modes. It must not click, and the path that
// takes over has not been running: its state is stale. So the core input is
// recorded in a ring, the stale path is reset and the recent input replayed
// into it (up to three times faster than real time, while the old mode keeps
// playing) until it holds the state it would have had; then the two modes
// crossfade over modeLength() samples.
class KernelModeSwitcher {
public:
    enum class State { Idle, Replaying, Crossfading };

    // Core input samples kept for replaying.
    static constexpr std::uint64_t kHistoryLength = 16384;
    // Samples per replay step are at least three times this.
    static constexpr int kMinStep = 32;

    // Live switching on: the history ring is allocated here, once.
    void enable();
    bool enabled() const { return enabled_; }
    // Replay buffers of coreBlock samples.
    void size(int coreBlock);
    bool sized() const { return !replayIn_.empty(); }

    // Without live switching a mode is simply set.
    void force(KernelMode mode) { requested_ = current_ = mode; }
    // Ignored before enable() and for a mode out of range.
    void request(KernelMode mode);
    // A switch is wanted and none is running.
    bool pending() const { return enabled_ && state_ == State::Idle && current_ != requested_; }
    // The requested mode in force, no switch running.
    void restart();
    // The ring empty again; a replay in progress ends.
    void clearHistory();
    void record(const float* in, int k);

    // Starting the pending switch. Without a fused kernel nothing but the
    // generic graph can play, so the mode changes at once; from Difference
    // both paths already run, so the crossfade starts at once.
    void switchAtOnce() { current_ = requested_; }
    void crossfadeNow();
    // The replay into the stale path (the fused kernel when intoFused) starts
    // one receptive field back, as far as the ring holds.
    void beginReplay(std::uint64_t receptiveField, int coreBlock, bool intoFused);

    // One replay step for a core step of k samples; run(in, out, n) plays n
    // samples into the stale path, input already scaled by gain. True when
    // the replay has caught up and the crossfade begins.
    template <class Run>
    bool replay(int k, int coreBlock, float gain, Run&& run);

    // out[j] from the two paths' outputs as the crossfade from from() to to()
    // stands; ends the switch after modeLength() samples.
    void crossfade(const float* generic, const float* fused, float* out, int k);

    State state() const { return state_; }
    KernelMode requested() const { return requested_; }
    KernelMode current() const { return current_; }
    KernelMode from() const { return from_; }
    KernelMode to() const { return to_; }
    int modeLength() const { return modeLength_; }
    int modeLeft() const { return modeLength_ - modePos_; }
    std::uint64_t historyCount() const { return historyCount_; }
    std::uint64_t replayPos() const { return replayPos_; }
    const std::vector<float>& history() const { return history_; }
    bool replayIntoFused() const { return intoFused_; }

private:
    bool enabled_ = false;
    KernelMode requested_ = KernelMode::Generic;
    KernelMode current_ = KernelMode::Generic;
    State state_ = State::Idle;
    KernelMode from_ = KernelMode::Generic;
    KernelMode to_ = KernelMode::Generic;
    bool intoFused_ = false;
    std::uint64_t replayPos_ = 0;
    std::uint64_t historyCount_ = 0;
    int modePos_ = 0;
    int modeLength_ = 720;
    std::vector<float> history_;
    std::vector<float> replayIn_;
    std::vector<float> replayOut_;
};

template <class Run>
bool KernelModeSwitcher::replay(int k, int coreBlock, float gain, Run&& run) {
    std::uint64_t budget = 3 * static_cast<std::uint64_t>(std::max(kMinStep, k));
    while (replayPos_ < historyCount_) {
        const std::uint64_t c = std::min({budget, historyCount_ - replayPos_, static_cast<std::uint64_t>(coreBlock)});
        const int n = static_cast<int>(c);
        for (int j = 0; j < n; ++j)
            replayIn_[static_cast<size_t>(j)] =
                gain * history_[static_cast<size_t>((replayPos_ + static_cast<std::uint64_t>(j)) % kHistoryLength)];
        run(replayIn_.data(), replayOut_.data(), n);
        replayPos_ += c;
        if (c == budget) break;
        budget -= c;
    }
    if (replayPos_ < historyCount_) return false;
    state_ = State::Crossfading;
    modePos_ = 0;
    return true;
}

}  // namespace vesh
