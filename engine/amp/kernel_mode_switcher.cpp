/*
 * Moves playback between kernel modes in stages. record() feeds the ring, beginReplay() picks how
 * far back to start, replay() steps until it reaches the write position, and crossfade() then
 * blends both paths and makes the new mode current. enable() must come before record(), which
 * indexes the ring it allocates.
 */
#include "engine/amp/kernel_mode_switcher.h"

#include <cmath>
#include <numbers>

namespace vesh {

void KernelModeSwitcher::enable() {
    if (enabled_) return;
    enabled_ = true;
    history_.assign(kHistoryLength, 0.0f);
    historyCount_ = 0;
}

void KernelModeSwitcher::size(int coreBlock) {
    for (std::vector<float>* buffer : {&replayIn_, &replayOut_}) buffer->assign(static_cast<size_t>(coreBlock), 0.0f);
}

void KernelModeSwitcher::request(KernelMode mode) {
    if (enabled_ && mode <= KernelMode::Difference) requested_ = mode;
}

void KernelModeSwitcher::restart() {
    current_ = requested_;
    state_ = State::Idle;
}

void KernelModeSwitcher::clearHistory() {
    std::fill(history_.begin(), history_.end(), 0.0f);
    historyCount_ = 0;
}

// historyCount_ is a running total that wraps only when used as an index: at 16390 the next sample
// lands at index 6.
void KernelModeSwitcher::record(const float* in, int k) {
    for (int j = 0; j < k; ++j)
        history_[static_cast<size_t>((historyCount_ + static_cast<std::uint64_t>(j)) % kHistoryLength)] = in[j];
    historyCount_ += static_cast<std::uint64_t>(k);
}

void KernelModeSwitcher::crossfadeNow() {
    from_ = current_;
    to_ = requested_;
    state_ = State::Crossfading;
    modePos_ = 0;
}

void KernelModeSwitcher::beginReplay(std::uint64_t receptiveField, int coreBlock, bool intoFused) {
    from_ = current_;
    to_ = requested_;
    intoFused_ = intoFused;
    // The ring keeps a margin of five sub-blocks ahead of the replay, which
    // gains at least two sub-blocks' worth on the writer per step.
    const std::uint64_t margin = kHistoryLength - 5 * static_cast<std::uint64_t>(coreBlock);
    // With coreBlock 64 the margin is 16064, so a receptive field of 8000 with 5000 samples
    // recorded replays 5000.
    const std::uint64_t length = std::min({receptiveField, historyCount_, margin});
    replayPos_ = historyCount_ - length;
    state_ = State::Replaying;
    // With nothing recorded there is nothing to replay, so the fade starts now.
    if (length == 0) {
        state_ = State::Crossfading;
        modePos_ = 0;
    }
}

void KernelModeSwitcher::crossfade(const float* generic, const float* fused, float* out, int k) {
    const double length = static_cast<double>(modeLength_);
    auto sig = [&](KernelMode mode, int j) {
        const float a = generic[j];
        const float b = fused[j];
        return mode == KernelMode::Generic ? a : mode == KernelMode::Fused ? b : b - a;
    };
    for (int j = 0; j < k; ++j) {
        // The block may run past the end of the fade, and the clamp holds the weight at 1 there.
        // With length 720 and modePos_ 700, j = 19 gives t = 1; without the clamp, later samples
        // would swing back towards the old mode.
        const double t = std::min(1.0, static_cast<double>(modePos_ + j + 1) / length);
        const float w = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * t));
        const float from = sig(from_, j);
        out[j] = from + w * (sig(to_, j) - from);
    }
    modePos_ += k;
    if (modePos_ >= modeLength_) {
        current_ = to_;
        state_ = State::Idle;
    }
}

}  // namespace vesh
