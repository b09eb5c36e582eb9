#pragma once

// Independent references and signals for the convolver tests.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace vesh::test {

inline std::vector<float> whiteNoise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) v = dist(rng);
    return x;
}

// Noise under an exponential decay, the shape of a cabinet or room IR.
inline std::vector<double> decayingIr(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> h(n);
    const double tau = std::max<double>(16.0, static_cast<double>(n) / 5.0);
    for (std::size_t i = 0; i < n; ++i) h[i] = dist(rng) * std::exp(-static_cast<double>(i) / tau);
    return h;
}

// y[n] = sum_j h[j] x[n - j], in double.
inline double directOutput(const std::vector<float>& x, const std::vector<double>& h, std::size_t n) {
    double sum = 0.0;
    const std::size_t last = std::min(n, h.size() - 1);
    for (std::size_t j = 0; j <= last; ++j) sum += h[j] * static_cast<double>(x[n - j]);
    return sum;
}

// Plain O(n^2) DFT; inverse has no scaling.
inline std::vector<std::complex<double>> naiveDft(const std::vector<std::complex<double>>& x, bool inverse) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum;
        for (std::size_t j = 0; j < n; ++j) {
            const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>((k * j) % n) / static_cast<double>(n);
            sum += x[j] * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        out[k] = sum;
    }
    return out;
}

}  // namespace vesh::test
