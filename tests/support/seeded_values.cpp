#include "tests/support/seeded_values.h"

#include <random>

namespace vesh::test {

std::vector<float> noise(std::size_t n, std::uint32_t seed, float amplitude) {
    Lcg rng(seed);
    std::vector<float> x(n);
    for (float& v : x) v = rng.next(amplitude);
    return x;
}

std::vector<float> seededValues(std::size_t count, std::uint32_t seed, float scale, float offset) {
    Lcg rng(seed);
    std::vector<float> w(count);
    for (float& v : w) v = rng.centred() * scale + offset;
    return w;
}

std::vector<float> randomValues(std::size_t n, unsigned seed, float lo, float hi) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = d(gen);
    return v;
}

}  // namespace vesh::test
