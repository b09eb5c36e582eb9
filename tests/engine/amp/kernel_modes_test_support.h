#pragma once

// Fused-topology amp models and helpers for the kernel mode tests.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/amp/amp_engine.h"
#include "engine/amp/amp_engine_impl.h"
#include "tests/engine/amp/amp_engine_test_models.h"

namespace vesh::test {

// The amp topology with FiLM and the knobs "gain" and "tone".
inline nlohmann::json fusedAmpModel(const std::string& channelId, const std::string& size, std::uint64_t seed) {
    vesh::ampmodel::ModelSpec recipe;
    recipe.channelId = channelId;
    recipe.knobs = {"gain", "tone"};
    recipe.topology = vesh::ampmodel::Topology::Fused3;
    recipe.film = true;
    recipe.size = size;
    recipe.seed = seed;
    return vesh::ampmodel::makeModelDocument(recipe);
}

inline bool fusedDisabledHere() { return std::getenv("VESH_DISABLE_FUSED") != nullptr; }

inline double rms(const std::vector<float>& x, size_t from, size_t to) {
    double s = 0.0;
    for (size_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

inline float largestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
    float m = 0.0f;
    for (size_t i = from; i < to; ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

}  // namespace vesh::test
