#pragma once

#include <cassert>
#include <memory>

#include "engine/bridge/bridge_buffer.h"
#include "engine/bridge/lanczos_ring_resampler.h"

namespace vesh {

// Runs a fixed-rate mono DSP inside a host-rate stream: each host block is
// resampled to the inner rate, handed to the inner DSP, resampled back and
// returned as exactly one host block. reset() pre-populates the pipeline so
// the very first block is already complete; the price is a fixed delay that
// owners measure once per rate pair and report as latency.
class RateBridge {
public:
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

    // Silences the pipeline: buffers and both rings to zero, timing kept.
    void clear();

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
