#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>

#include "engine/bridge/bridge_buffer.h"
#include "engine/bridge/lanczos_ring_resampler.h"

namespace vesh {

// Runs a fixed-rate mono DSP inside a host-rate stream: each host block is
// resampled to the inner rate, handed to the inner DSP, resampled back and
// returned as exactly one host block. reset() pre-populates the pipeline so
// the very first block is already complete; the price is a fixed delay that
// owners measure once per rate pair and report as latency.
//
// Threads: reset() configures and may allocate, so it runs where the owner
// prepares (never concurrently with the other calls). restart(), clear() and
// process() run on the audio thread and allocate nothing; status() may be
// read from any thread.
class RateBridge {
public:
    // Output samples a block came short by; the hold-filled gap is counted
    // here instead of reported, because it happens on the audio thread.
    struct Status {
        std::uint64_t shortBlocks = 0;
        std::uint64_t missingSamples = 0;
    };

    explicit RateBridge(double innerRate) : innerRate_(innerRate) {}

    // Configures for a host rate and the largest block process() will see,
    // then pre-populates. The same rate and block size again only clears, so
    // the delay and phase grid stay. Throws std::runtime_error when the rates
    // or block size cannot be bridged or pre-population runs short.
    void reset(double hostRate, int blockSize);

    // Mono; count <= blockSize(). innerDsp(float** in, float** out, int n)
    // must write n output samples. Allocates nothing.
    template <class InnerDsp>
    void process(float** inputs, float** outputs, int count, InnerDsp innerDsp);

    // Back to the state reset() left for this configuration: silent, a fresh
    // phase grid and pre-populated, so the output from here on equals that of
    // a new bridge. Allocates nothing; does nothing before the first reset().
    void restart();

    // Silences the pipeline: buffers and both rings to zero, timing kept.
    void clear();

    Status status() const {
        return {shortBlocks_.load(std::memory_order_relaxed), missingSamples_.load(std::memory_order_relaxed)};
    }

    bool configured() const { return toInner_ != nullptr; }
    double innerRate() const { return innerRate_; }
    double hostRate() const { return hostRate_; }
    int blockSize() const { return blockSize_; }
    int maxInnerBlock() const { return maxInnerBlock_; }
    int prepopulation() const { return prepopulation_; }
    const LanczosRingResampler& toInner() const { return *toInner_; }
    const LanczosRingResampler& toHost() const { return *toHost_; }

private:
    int innerBlockFor(int count) const;
    // Pushes the pre-population through both rings; false when it ran short.
    bool prepopulate();
    void completeBlock(float* output, int count);

    BridgeBuffer hostBuffer_;
    BridgeBuffer dspInput_;
    float* dspInputChannels_[1] = {nullptr};
    BridgeBuffer dspOutput_;
    float* dspOutputChannels_[1] = {nullptr};
    double hostToInner_ = 0.0;
    double innerToHost_ = 0.0;
    double hostRate_ = 0.0;
    int blockSize_ = 0;
    int maxInnerBlock_ = 0;
    int prepopulation_ = 0;
    double innerRate_;
    std::unique_ptr<LanczosRingResampler> toInner_;
    std::unique_ptr<LanczosRingResampler> toHost_;
    std::atomic<std::uint64_t> shortBlocks_{0};
    std::atomic<std::uint64_t> missingSamples_{0};
};

template <class InnerDsp>
void RateBridge::process(float** inputs, float** outputs, int count, InnerDsp innerDsp) {
    assert(configured() && count <= blockSize_);
    if (count <= 0) return;
    toInner_->push(inputs[0], count);
    const int m = innerBlockFor(count);
    while (toInner_->inputsRequiredFor(1) == 0) {
        const int k = toInner_->pop(dspInputChannels_[0], m);
        innerDsp(dspInputChannels_, dspOutputChannels_, k);
        toHost_->push(dspOutputChannels_[0], k);
    }
    completeBlock(outputs[0], count);
}

}  // namespace vesh
