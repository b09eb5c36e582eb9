/*
 * Builds matching weights and configuration for a fused network with 3 or 8 channels, creates the
 * network from them, and supplies a repeatable input signal and an error measure. makeFusedModel
 * fills a FusedModel, and makeFused picks the template instance from its channel count.
 */
#pragma once

// Models and helpers shared by the fused network tests.

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sdk/nam/dense_kernel.h"
#include "engine/fused/fused_a2_film.h"
#include "engine/model/fused_net.h"
#include "tools/amp_model_maker/amp_model_maker.h"

// GTEST_SKIP returns from the enclosing function, so this belongs in the test body itself, ahead
// of the first kernel call.
#define VESH_SKIP_WITHOUT_AVX2_FMA() \
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "this CPU lacks AVX2/FMA; the fused kernels cannot run"

namespace vesh::test {

struct FusedModel {
    int channels = 3;
    int knobCount = 0;
    bool film = false;
    nlohmann::json config;
    std::vector<float> weights;
};

inline FusedModel makeFusedModel(int channels, bool film, int knobCount, std::uint64_t seed = 7) {
    using vesh::ampmodel::Topology;
    const Topology t = channels == 3 ? Topology::Fused3 : Topology::Fused8;
    FusedModel m;
    m.channels = channels;
    m.knobCount = knobCount;
    m.film = film;
    float headScale = 1.0f;
    // Must come before makeConfig, because it sets the head scale that the configuration records.
    m.weights = vesh::ampmodel::makeWeights(t, knobCount, film, seed, &headScale);
    m.config = vesh::ampmodel::makeConfig(t, knobCount, film, headScale);
    return m;
}

// The channel count is a template argument, so the run-time value is mapped here; other counts
// throw.
inline std::unique_ptr<FusedNet> makeFused(int channels, int knobCount, bool film, const std::vector<float>& weights) {
    if (channels == 3) return std::make_unique<FusedA2Film<3>>(knobCount, film, weights);
    if (channels == 8) return std::make_unique<FusedA2Film<8>>(knobCount, film, weights);
    throw std::invalid_argument("channels");
}

inline std::unique_ptr<FusedNet> makeFused(const FusedModel& m) {
    return makeFused(m.channels, m.knobCount, m.film, m.weights);
}

// Two sines with a slow swell, then a stretch of uniform noise: every
// layer sees both tonal and broadband input at varying level.
inline std::vector<float> fusedTestSignal(int length) {
    std::vector<float> x(static_cast<std::size_t>(length));
    std::uint32_t state = 2463534242u;
    for (int i = 0; i < length; ++i) {
        const double t = i / 48000.0;
        const double swell = 0.3 + 0.7 * std::abs(std::sin(2 * M_PI * 0.4 * t));
        float v = static_cast<float>(swell * (0.45 * std::sin(2 * M_PI * 82.4 * t) + 0.15 * std::sin(2 * M_PI * 1250 * t)));
        // Noise fills the last half second of each 1.5 seconds at 48 kHz, first at samples 48000
        // to 71999.
        if ((i / 24000) % 3 == 2) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The top 24 bits give a value in [0, 1), mapped to [-0.4, 0.4).
            v = static_cast<float>((state >> 8) / 16777216.0 * 0.8 - 0.4);
        }
        x[static_cast<std::size_t>(i)] = v;
    }
    return x;
}

// sqrt(sum (a - b)^2 / sum b^2).
inline double relativeRms(const std::vector<float>& a, const std::vector<float>& b) {
    // b is the reference: it must be at least as long as a and not all zero, or the division has
    // no finite result.
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        num += d * d;
        den += static_cast<double>(b[i]) * b[i];
    }
    return std::sqrt(num / den);
}

}  // namespace vesh::test
