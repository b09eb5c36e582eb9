#pragma once

// Seeded pseudo-random test data: the same values on every platform and in
// every run, so a fixture that once showed a fault keeps showing it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesh::test {

// A 32-bit linear congruential generator: tiny, and its sequence is fixed
// by its two constants alone.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}

    std::uint32_t nextBits() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    // Uniform in [-scale, scale), in float arithmetic.
    float next(float scale) { return scale * (static_cast<float>(nextBits() >> 8) / 8388608.0f - 1.0f); }
    // Uniform in [-0.5, 0.5), formed in double and rounded once.
    float centred() { return static_cast<float>((nextBits() >> 8) / 16777216.0 - 0.5); }

private:
    std::uint32_t state_;
};

// n samples of uniform noise in [-amplitude, amplitude).
std::vector<float> noise(std::size_t n, std::uint32_t seed, float amplitude = 0.3f);

// count values centred() * scale + offset: weights for a model under test.
std::vector<float> seededValues(std::size_t count, std::uint32_t seed, float scale = 0.8f, float offset = 0.0f);

// n values uniform in [lo, hi) from std::mt19937.
std::vector<float> randomValues(std::size_t n, unsigned seed, float lo = -0.5f, float hi = 0.5f);

}  // namespace vesh::test
