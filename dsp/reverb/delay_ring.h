#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vesh::dsp {

// Ring-size margins over the longest delay a ring must hold.
inline constexpr int kLineMargin = 9;           // feedback lines and predelays
inline constexpr int kFixedAllpassMargin = 6;   // allpasses sized from a fixed time
inline constexpr int kTableAllpassMargin = 3;   // allpasses sized from a table

// Smallest power of two not below n + margin.
inline std::int32_t ringSizeFor(std::int64_t n, int margin) {
    const std::int64_t need = std::max<std::int64_t>(n + margin, 1);
    std::int64_t size = 1;
    while (size < need) size <<= 1;
    return static_cast<std::int32_t>(size);
}

// Power-of-two float ring. read(d) is the value written d samples ago,
// taken before this sample's write.
struct DelayRing {
    std::vector<float> ring;
    std::int32_t mask = 0;
    std::int32_t write = 0;

    // Allocates; prepare only.
    void allocate(std::int32_t size) {
        ring.assign(static_cast<std::size_t>(size), 0.0f);
        mask = size - 1;
        write = 0;
    }
    void clear() {
        std::fill(ring.begin(), ring.end(), 0.0f);
        write = 0;
    }
    std::int32_t size() const { return static_cast<std::int32_t>(ring.size()); }

    float read(std::int32_t d) const { return ring[static_cast<std::size_t>((write - d) & mask)]; }
    // Asks the cache for what read(d) returns `ahead` samples from now. A long
    // line's read position was written a whole line length ago, long out of
    // cache, and eight such streams at once are more than the hardware
    // prefetcher follows.
    void prefetchRead(std::int32_t d, std::int32_t ahead) const {
        __builtin_prefetch(ring.data() + ((write - d + ahead) & mask));
    }
    // The same for the write position, last touched a ring length ago.
    void prefetchWrite(std::int32_t ahead) const { __builtin_prefetch(ring.data() + ((write + ahead) & mask), 1); }
    void push(double v) {
        ring[static_cast<std::size_t>(write)] = static_cast<float>(v);
        write = (write + 1) & mask;
    }
};

// Schroeder allpass of length L and gain g over a DelayRing.
struct AllpassRing {
    DelayRing delay;
    std::int32_t length = 1;
    double gain = 0.5;

    double process(double x) {
        const double v = static_cast<double>(delay.read(length)) - gain * x;
        delay.push(v * gain + x);
        return v;
    }
    void clear() { delay.clear(); }
};

// Aims each diffuser's gain at the value that decays 60 dB over decayTime
// (capped, signs alternating), at once or in steps over ramp samples;
// answers the ramp left to run.
inline std::int32_t retargetDiffusers(AllpassRing* diffusers, double* steps, int count, double decayTime,
                                      double rate, double cap, std::int32_t ramp, bool now) {
    for (int j = 0; j < count; ++j) {
        double g = std::min(std::pow(10.0, -6.0 * diffusers[j].length / (decayTime * rate)), cap);
        if (j & 1) g = -g;
        if (now) {
            diffusers[j].gain = g;
            steps[j] = 0.0;
        } else {
            steps[j] = (g - diffusers[j].gain) / ramp;
        }
    }
    return now ? 0 : ramp;
}

}  // namespace vesh::dsp
