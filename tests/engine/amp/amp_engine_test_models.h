#pragma once

// Small amp models and helpers shared by the amp engine tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/amp/amp_engine.h"
#include "engine/amp/amp_engine_impl.h"
#include "tools/amp_model_maker/amp_model_maker.h"

namespace vesh::test {

// A quick model of the small topology with the knobs "gain" and "tone".
inline nlohmann::json ampModel(const std::string& channelId, const std::string& size, std::uint64_t seed,
                               std::vector<std::string> knobs = {"gain", "tone"}) {
    vesh::ampmodel::ModelSpec recipe;
    recipe.channelId = channelId;
    recipe.knobs = std::move(knobs);
    recipe.topology = vesh::ampmodel::Topology::Small;
    recipe.size = size;
    recipe.seed = seed;
    return vesh::ampmodel::makeModelDocument(recipe);
}

inline nlohmann::json& veshMeta(nlohmann::json& doc) { return doc["metadata"]["vesh"]; }

inline AmpEngineImpl& impl(AmpEngine& engine) { return dynamic_cast<AmpEngineImpl&>(engine); }

// Loads a channel from documents; a null document leaves that model out.
inline void loadDocs(AmpEngine& engine, int slot, const nlohmann::json& eco, const nlohmann::json& hq) {
    std::string error;
    const std::string ecoText = eco.is_null() ? std::string() : eco.dump();
    const std::string hqText = hq.is_null() ? std::string() : hq.dump();
    ASSERT_TRUE(engine.loadChannelFromMemory(slot, ecoText, hqText, "eco.nam", "hq.nam", &error)) << error;
}

// Two sines and a little of their product: enough movement for every model.
inline std::vector<float> guitarish(int n, double rate = 48000.0, float level = 0.4f) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        const double a = std::sin(2 * M_PI * 196.0 * t);
        const double b = std::sin(2 * M_PI * 523.0 * t);
        x[static_cast<size_t>(i)] = static_cast<float>(level * (0.7 * a + 0.3 * b + 0.2 * a * b));
    }
    return x;
}

// Runs in through the engine in host blocks of `block` samples.
inline std::vector<float> render(AmpEngine& engine, const std::vector<float>& in, int block) {
    std::vector<float> out(in.size());
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - pos, static_cast<size_t>(block)));
        engine.process(in.data() + pos, out.data() + pos, n);
    }
    return out;
}

inline float largestStep(const std::vector<float>& x, size_t from, size_t to) {
    float m = 0.0f;
    for (size_t i = from + 1; i < to; ++i) m = std::max(m, std::fabs(x[i] - x[i - 1]));
    return m;
}

}  // namespace vesh::test
