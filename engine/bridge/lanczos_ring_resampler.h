#pragma once

#include <cstdint>
#include <vector>

namespace vesh {

// One direction of sample-rate conversion between two rates: a 24-tap
// Lanczos interpolator reading a mirrored ring of input history. Input
// sample i sits at phase i * outRate / g and output sample j at phase
// j * inRate / g (the rates scaled to whole numbers, g their gcd), so timing
// stays exact over any stream length, at fractional rates too. The counters are 64-bit: with coprime rates near 768 kHz one large
// block already moves them past 2^31.
class LanczosRingResampler {
public:
    static constexpr int kRingSize = 131072;
    static constexpr int kRingMask = kRingSize - 1;

    // A rate outside acceptsRate() throws std::runtime_error.
    LanczosRingResampler(float inRate, float outRate);

    // Whether a rate can drive the phase counters: 1 Hz up to 2^31 - 1 Hz.
    static bool acceptsRate(float rate);

    void push(const float* samples, int count);
    // Writes up to count outputs while enough look-ahead is buffered; returns
    // how many were written.
    int pop(float* output, int count);
    // Further inputs needed before count outputs can be produced; 0 when
    // they can be produced now.
    int inputsRequiredFor(int count) const;
    // Rebases both counters on the output counter; only differences matter.
    void renormalise();
    // Zeroes the ring; counters and write position stay.
    void clearRing();
    // Back to the state of a new resampler of the same rates: ring zero,
    // write position and both counters at 0. Allocates nothing.
    void restart();

    float inRate() const { return inRate_; }
    float outRate() const { return outRate_; }
    int64_t phaseInStep() const { return phaseInStep_; }
    int64_t phaseOutStep() const { return phaseOutStep_; }
    int64_t phaseDivisor() const { return phaseDivisor_; }
    int64_t phaseIn() const { return phaseIn_; }
    int64_t phaseOut() const { return phaseOut_; }
    int writeIndex() const { return writeIndex_; }

private:
    std::vector<float> ring_;  // 2 * kRingSize: each sample at w and w + kRingSize
    int writeIndex_ = 0;
    float inRate_;
    float outRate_;
    int64_t phaseIn_ = 0;
    int64_t phaseOut_ = 0;
    int64_t phaseInStep_ = 1;
    int64_t phaseOutStep_ = 1;
    int64_t phaseDivisor_ = 1;
};

}  // namespace vesh
