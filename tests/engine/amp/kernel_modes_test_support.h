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
#include "tests/support/signal_measures.h"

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

}  // namespace vesh::test
