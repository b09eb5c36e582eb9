#include "engine/bridge/lanczos_ring_resampler.h"

#include <cmath>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/bridge/lanczos_kernel.h"

namespace vesh {

namespace {

// Largest rate whose phase arithmetic stays far inside 64 bits.
constexpr double kMaxRate = 2147483647.0;

void checkRate(float rate) {
    if (!LanczosRingResampler::acceptsRate(rate))
        throw std::runtime_error("sample rate out of range for resampling: " + std::to_string(static_cast<double>(rate)));
}

// Powers of two by which a float is short of a whole number; a float is an
// integer times a power of two, so this is exact and at most 149.
int fractionBits(double value) {
    int bits = 0;
    while (value != std::floor(value)) {
        value *= 2.0;
        ++bits;
    }
    return bits;
}

int64_t gcd(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

}  // namespace

bool LanczosRingResampler::acceptsRate(float rate) {
    const double value = rate;
    return value >= 1.0 && value <= kMaxRate;
}

LanczosRingResampler::LanczosRingResampler(float inRate, float outRate)
    : ring_(2 * static_cast<size_t>(kRingSize), 0.0f), inRate_(inRate), outRate_(outRate) {
    checkRate(inRate);
    checkRate(outRate);
    // Both rates scaled by one power of two into whole numbers, so that a
    // fractional rate keeps its exact ratio. The scale stops where a rate
    // would leave the counters' range; such a rate is rounded there, at far
    // below a millionth of a hertz.
    int bits = std::max(fractionBits(inRate), fractionBits(outRate));
    const double larger = std::max<double>(inRate, outRate);
    while (bits > 0 && std::ldexp(larger, bits) > kMaxRate) --bits;
    const auto in = static_cast<int64_t>(std::llround(std::ldexp(static_cast<double>(inRate), bits)));
    const auto out = static_cast<int64_t>(std::llround(std::ldexp(static_cast<double>(outRate), bits)));
    const int64_t g = gcd(in, out);
    phaseInStep_ = out / g;
    phaseDivisor_ = out / g;
    phaseOutStep_ = in / g;
    lanczosKernel();
}

void LanczosRingResampler::push(const float* samples, int count) {
    float* ring = ring_.data();
    for (int i = 0; i < count; ++i) {
        ring[writeIndex_] = samples[i];
        ring[writeIndex_ + kRingSize] = samples[i];
        writeIndex_ = (writeIndex_ + 1) & kRingMask;
    }
    phaseIn_ += static_cast<int64_t>(count > 0 ? count : 0) * phaseInStep_;
}

int LanczosRingResampler::pop(float* output, int count) {
    const LanczosKernel& kernel = lanczosKernel();
    const float* ring = ring_.data();
    const int64_t lookAhead = LanczosKernel::kHalfTaps + 1;
    int written = 0;
    while (written < count && phaseIn_ - phaseOut_ > lookAhead * phaseDivisor_) {
        const double d = static_cast<double>(phaseIn_ - phaseOut_) / static_cast<double>(phaseDivisor_);
        const double p = static_cast<double>(writeIndex_) - d;
        const double f = std::floor(p);
        const double frac = p - f;
        // f is negative right after the write position wraps: take the low
        // bits of its two's complement, which is f modulo the ring size.
        const int i = static_cast<int>(static_cast<int64_t>(f) & kRingMask);
        const double r = (1.0 - frac) * LanczosKernel::kPhases;
        const int t = static_cast<int>(r);
        const double u = r - t;
        const int base = i > LanczosKernel::kHalfTaps ? i : i + kRingSize;

        const float* k = kernel.taps[t];
        const float* dk = kernel.delta[t];
        const float* high = ring + base;
        const float* low = ring + base - LanczosKernel::kHalfTaps;
        float acc = 0.0f;
        for (int j = 0; j < LanczosKernel::kHalfTaps; ++j) {
            const int h = LanczosKernel::kHalfTaps + j;
            const auto wHigh = static_cast<float>(static_cast<double>(k[h]) + u * static_cast<double>(dk[h]));
            const auto wLow = static_cast<float>(static_cast<double>(k[j]) + u * static_cast<double>(dk[j]));
            acc += wHigh * high[j] + wLow * low[j];
        }
        output[written++] = acc;
        phaseOut_ += phaseOutStep_;
    }
    return written;
}

int LanczosRingResampler::inputsRequiredFor(int count) const {
    const double ahead = static_cast<double>(phaseIn_ - static_cast<int64_t>(count) * phaseOutStep_ - phaseOut_) /
                         static_cast<double>(phaseDivisor_);
    const double needed = (LanczosKernel::kHalfTaps + 2) - ahead;
    return needed > 0.0 ? static_cast<int>(needed) : 0;
}

void LanczosRingResampler::renormalise() {
    phaseIn_ -= phaseOut_;
    phaseOut_ = 0;
}

void LanczosRingResampler::clearRing() {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
}

void LanczosRingResampler::restart() {
    clearRing();
    writeIndex_ = 0;
    phaseIn_ = 0;
    phaseOut_ = 0;
}

}  // namespace vesh
