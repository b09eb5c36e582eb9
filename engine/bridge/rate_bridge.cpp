/*
 * Configures and primes two resamplers back to back, host to inner and inner to host, and finishes
 * each processed block. Priming pushes just enough silence through both that the first output can
 * be produced at once. After that, process() feeds the first ring, drains it through the inner DSP
 * into the second, and completeBlock() takes the host samples out.
 */
#include "engine/bridge/rate_bridge.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vesh {

void RateBridge::reset(double hostRate, int blockSize) {
    if (toInner_ && hostRate == hostRate_ && blockSize == blockSize_) {
        clear();
        return;
    }
    // Both this check and the next come before any member changes, so a refused rate or block size
    // leaves the previous configuration intact. NaN is refused here too.
    if (!LanczosRingResampler::acceptsRate(static_cast<float>(hostRate)) ||
        !LanczosRingResampler::acceptsRate(static_cast<float>(innerRate_)))
        throw std::runtime_error("cannot bridge " + std::to_string(hostRate) + " Hz and " +
                                 std::to_string(innerRate_) + " Hz");
    if (blockSize < 1) throw std::runtime_error("bridge block size must be at least 1");

    hostRate_ = hostRate;
    hostToInner_ = hostRate / innerRate_;
    innerToHost_ = innerRate_ / hostRate;
    blockSize_ = blockSize;
    // Rounded up to hold the inner samples of a full block: 512 host samples at 96000 with an
    // inner rate of 48000 make 256.
    maxInnerBlock_ = static_cast<int>(std::ceil(blockSize / hostToInner_));

    hostBuffer_.assignZeros(static_cast<size_t>(blockSize_));
    dspInput_.assignZeros(static_cast<size_t>(maxInnerBlock_));
    dspOutput_.assignZeros(static_cast<size_t>(maxInnerBlock_));
    dspInputChannels_[0] = dspInput_.data();
    dspOutputChannels_[0] = dspOutput_.data();

    toInner_ = std::make_unique<LanczosRingResampler>(static_cast<float>(hostRate), static_cast<float>(innerRate_));
    toHost_ = std::make_unique<LanczosRingResampler>(static_cast<float>(innerRate_), static_cast<float>(hostRate));
    clear();
    // Worked backwards from one host output. With host 96000 and inner 48000, toHost_ needs 14
    // inner samples, and toInner_ needs 42 host samples to make those 14.
    prepopulation_ = toInner_->inputsRequiredFor(toHost_->inputsRequiredFor(1));
    if (!prepopulate()) throw std::runtime_error("Didn't get enough samples required for pre-population!");
}

void RateBridge::restart() {
    if (!configured()) return;
    hostBuffer_.zero();
    dspInput_.zero();
    dspOutput_.zero();
    toInner_->restart();
    toHost_->restart();
    // The configuration pre-populated once already, so it does again.
    prepopulate();
}

// Expects zeros in hostBuffer_ and both resamplers at their starting counters; the callers see to
// that first.
bool RateBridge::prepopulate() {
    const int needed = toHost_->inputsRequiredFor(1);
    // Pushed and moved in pieces no larger than the buffers: a small block
    // size must not read past hostBuffer_ or write past dspInput_.
    for (int left = prepopulation_; left > 0;) {
        const int n = std::min(left, blockSize_);
        toInner_->push(hostBuffer_.data(), n);
        left -= n;
    }
    int moved = 0;
    while (moved < needed) {
        const int k = toInner_->pop(dspInput_.data(), std::min(needed - moved, maxInnerBlock_));
        // Without this exit a ring that has run out of look-ahead would keep the loop going
        // forever.
        if (k == 0) break;
        // The inner DSP does not run here: its output would be silence anyway.
        std::copy(dspInput_.data(), dspInput_.data() + k, dspOutput_.data());
        toHost_->push(dspOutput_.data(), k);
        moved += k;
    }
    return moved >= needed;
}

// Leaves the counters alone, so the look-ahead already buffered still counts and no new priming is
// needed.
void RateBridge::clear() {
    hostBuffer_.zero();
    dspInput_.zero();
    dspOutput_.zero();
    if (toInner_) toInner_->clearRing();
    if (toHost_) toHost_->clearRing();
}

// Caps one pop in process(); since that loop repeats until the ring is drained, the cap loses no
// samples.
int RateBridge::innerBlockFor(int count) const {
    return static_cast<int>(std::ceil(count / hostToInner_));
}

void RateBridge::completeBlock(float* output, int count) {
    const int got = toHost_->pop(output, count);
    if (got < count) {
        // Unreachable with the pre-population of reset() and blocks within
        // blockSize(); counted rather than left a silent gap.
        shortBlocks_.fetch_add(1, std::memory_order_relaxed);
        missingSamples_.fetch_add(static_cast<std::uint64_t>(count - got), std::memory_order_relaxed);
        // Repeating the last sample avoids a jump to zero inside the block; with nothing produced
        // there is none to repeat.
        const float hold = got > 0 ? output[got - 1] : 0.0f;
        std::fill(output + got, output + count, hold);
    }
    // Done after every block, so the counters do not grow with the length of the stream.
    toInner_->renormalise();
    toHost_->renormalise();
}

}  // namespace vesh
