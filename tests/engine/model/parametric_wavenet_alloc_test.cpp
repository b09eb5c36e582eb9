/*
 * Counts heap allocations during the calls that play audio or move knobs on a ParametricWaveNet,
 * and expects zero. The counter is checked on its own first, since one that sees nothing would let
 * the later test pass. The main test then takes three maker topologies and one hand-written config
 * through the same order: construct, prepare, set the knobs, prewarm, and only then count.
 */
#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/model/parametric_wavenet.h"
#include "sdk/nam/wavenet.h"
#include "sdk/nam/wavenet_config.h"
#include "tests/support/alloc_counter.h"
#include "tools/amp_model_maker/amp_model_maker.h"

namespace {

using nlohmann::json;
using vesh::ampmodel::Topology;
using vesh::test::countAllocations;

TEST(AllocationCounter, SeesAllocationsOnlyWhileCounting) {
    EXPECT_GT(countAllocations([] { std::vector<int> v(100); }), 0);
    // Eigen takes its matrix storage from malloc rather than operator new, so this holds only
    // where the counter covers malloc too.
    if (vesh::test::countsMalloc()) {
        EXPECT_GT(countAllocations([] { Eigen::MatrixXf m(8, 8); }), 0);
    }
    EXPECT_EQ(countAllocations([] {}), 0);
}

// Shares every path of the layer computation that a knob touches: the full
// condition matrix, mixin FiLM, gating, head 1x1 and a post-stack head.
json fullConditionConfig() {
    // Three input rows are the audio plus two knobs. The two dilations pair with the two gating
    // modes, giving one gated and one blended layer.
    json a0 = {{"input_size", 3},
               {"condition_size", 3},
               {"channels", 4},
               {"bottleneck", 2},
               {"kernel_size", 3},
               {"dilations", {1, 3}},
               {"activation", "Tanh"},
               {"gating_mode", {"gated", "blended"}},
               {"secondary_activation", "Sigmoid"},
               {"head", {{"out_channels", 2}, {"kernel_size", 2}, {"bias", true}}},
               {"head1x1", {{"active", true}, {"out_channels", 2}, {"groups", 1}}},
               {"input_mixin_pre_film", json::object()},
               {"input_mixin_post_film", json::object()},
               {"conv_pre_film", json::object()},
               {"layer1x1_post_film", json::object()},
               {"head1x1_post_film", json::object()}};
    return {{"layers", {a0}},
            {"head", {{"channels", 2}, {"out_channels", 1}, {"kernel_sizes", {2}}, {"activation", "Tanh"}}},
            {"head_scale", 1.0}};
}

TEST(ParametricWaveNetAllocation, AudioThreadCallsAllocateNothing) {
    struct Case {
        const char* what;
        json config;
        std::vector<float> weights;
    };
    std::vector<Case> cases;
    for (auto [t, film, knobs] : {std::tuple{Topology::Small, false, 2}, std::tuple{Topology::Fused3, true, 4},
                                  std::tuple{Topology::Fused8, false, 4}}) {
        float scale = 1.0f;
        auto w = vesh::ampmodel::makeWeights(t, knobs, film, 2, &scale);
        cases.push_back({vesh::ampmodel::topologyName(t), vesh::ampmodel::makeConfig(t, knobs, film, scale), w});
    }
    const json full = fullConditionConfig();
    // The length comes from the NAM core's own count, because the constructor refuses a list of
    // another size.
    cases.push_back({"full condition",
                     full,
                     std::vector<float>(static_cast<size_t>(nam::wavenet::WaveNet::expectedWeightCount(
                                            nam::wavenet::parseConfig(full, 48000.0))),
                                        0.1f)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vesh::ParametricWaveNet net(c.config, c.weights, 48000.0);
        // Setup and the vectors below stay outside the counted lambdas, where allocating is
        // allowed.
        net.prepare(256);
        // Sixteen values are enough for any model here, since construction refuses more than 16
        // knobs.
        const std::vector<float> a(16, 0.25f), b(16, 0.75f);
        net.setKnobs(a.data());
        net.prewarm();
        std::vector<float> in(256, 0.1f), out(256);
        EXPECT_EQ(countAllocations([&] { net.process(in.data(), out.data(), 256); }), 0);
        EXPECT_EQ(countAllocations([&] { net.process(in.data(), out.data(), 1); }), 0);
        EXPECT_EQ(countAllocations([&] { net.processKnobRamp(in.data(), out.data(), 256, b.data()); }), 0);
        // The ramp above left the knobs at b, so going back to a is a real change again, now over
        // 3 samples.
        EXPECT_EQ(countAllocations([&] { net.processKnobRamp(in.data(), out.data(), 3, a.data()); }), 0);
        EXPECT_EQ(countAllocations([&] { net.setKnobs(b.data()); }), 0);
        EXPECT_EQ(countAllocations([&] { net.setGraphKnobs(a.data()); }), 0);
        EXPECT_EQ(countAllocations([&] { net.reset(); }), 0);
    }
}

}  // namespace
