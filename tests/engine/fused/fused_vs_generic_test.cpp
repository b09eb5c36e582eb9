// The fused network against the generic parametric WaveNet on the same model:
// equal up to float rounding over several seconds, with constant knobs
// (including a reset midway) and with knob ramps of every length.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/model_file.h"
#include "engine/model/parametric_wavenet.h"
#include "tests/support/alloc_counter.h"
#include "tests/engine/fused/fused_test_support.h"

namespace {

constexpr int kSignalLength = 3 * 48000;
constexpr int kMaxKnobs = 16;

// Block lengths cycled through: whole groups, partial groups, single
// samples, full passes and (for the fused side) calls longer than a pass.
const int kBlocks[] = {64, 1, 300, 512, 7, 1000, 33};

// The generic graph takes at most maxBlock() samples a call; longer ramps go
// in the same passes, with the same intermediate targets, as the fused side.
void genericRamp(vesh::ParametricWaveNet& net, const float* in, float* out, int n, const float* target) {
    const int max = net.maxBlock();
    const int p = net.knobCount();
    std::vector<float> start(net.knobValues(), net.knobValues() + p), pass(static_cast<size_t>(p));
    for (int e = 0; e < n;) {
        const int f = std::min(max, n - e);
        const int g = e + f;
        for (int l = 0; l < p; ++l) {
            const float h = static_cast<float>(g) / static_cast<float>(n);
            pass[static_cast<size_t>(l)] = g == n ? target[l] : start[static_cast<size_t>(l)] + (target[l] - start[static_cast<size_t>(l)]) * h;
        }
        net.processKnobRamp(in + e, out + e, f, pass.data());
        e = g;
    }
}

void genericProcess(vesh::ParametricWaveNet& net, const float* in, float* out, int n) {
    for (int e = 0; e < n;) {
        const int f = std::min(net.maxBlock(), n - e);
        net.process(in + e, out + e, f);
        e += f;
    }
}

// Writes the amp model file of a fused topology, as make-amp-model does, and
// reads it back with the model file reader.
vesh::ModelInfo modelFile(int channels, bool film, int knobCount, std::uint64_t seed) {
    vesh::ampmodel::ModelSpec recipe;
    recipe.channelId = "fused-test";
    recipe.topology = channels == 3 ? vesh::ampmodel::Topology::Fused3 : vesh::ampmodel::Topology::Fused8;
    recipe.film = film;
    recipe.seed = seed;
    for (int k = 0; k < knobCount; ++k) recipe.knobs.push_back("knob" + std::to_string(k));
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                       ("fused_vs_generic_" + std::to_string(channels) + ".nam");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << vesh::ampmodel::makeModelDocument(recipe).dump();
    vesh::ModelInfo info;
    std::string error;
    EXPECT_TRUE(vesh::readModelFile(path, &info, &error)) << error;
    std::filesystem::remove(path);
    return info;
}

// Knob positions that sweep 0..1 at different rates.
void knobsAt(int block, int count, float* k) {
    for (int l = 0; l < count; ++l)
        k[l] = static_cast<float>(0.5 + 0.5 * std::sin(0.37 * block * (l + 1) + l));
}

TEST(FusedVsGeneric, MatchesOnTheSameModelFile) {
    VESH_SKIP_WITHOUT_AVX2_FMA();
    struct Case {
        int channels;
        bool film;
        bool ramp;
        int knobs;
    };
    const Case cases[] = {
        {3, false, false, 3}, {3, true, false, 3}, {8, false, false, 3}, {8, true, false, 3},
        {3, false, true, 3},  {3, true, true, 3},  {8, false, true, 3},  {8, true, true, 3},
        // No knobs: every term is a bias (or 0); all sixteen knobs ramping.
        {3, true, false, 0},  {8, true, true, 16},
    };
    const std::vector<float> input = vesh::test::fusedTestSignal(kSignalLength);

    for (const Case& c : cases) {
        SCOPED_TRACE("C=" + std::to_string(c.channels) + (c.film ? " film" : " plain") +
                     (c.ramp ? " ramping knobs" : " constant knobs") + " P=" + std::to_string(c.knobs));
        const vesh::ModelInfo info = modelFile(c.channels, c.film, c.knobs, 100 + c.channels);
        std::string error;
        std::unique_ptr<vesh::ParametricWaveNet> genericNet = vesh::buildParametricWaveNet(info, &error);
        ASSERT_TRUE(genericNet) << error;
        vesh::ParametricWaveNet& generic = *genericNet;
        ASSERT_EQ(generic.knobCount(), c.knobs);
        std::unique_ptr<vesh::FusedNet> fused = vesh::test::makeFused(c.channels, c.knobs, c.film, info.weights);
        ASSERT_EQ(fused->receptiveField(), generic.receptiveField());

        float knobs[kMaxKnobs];
        knobsAt(0, c.knobs, knobs);
        generic.setKnobs(knobs);
        fused->setKnobs(knobs);
        generic.prewarm();
        fused->prewarm();

        std::vector<float> outGeneric(input.size()), outFused(input.size());
        long allocations = 0;
        int pos = 0;
        for (int b = 0; pos < kSignalLength; ++b) {
            const int n = std::min(kBlocks[b % std::size(kBlocks)], kSignalLength - pos);
            const float* in = input.data() + pos;
            if (c.ramp) {
                knobsAt(b + 1, c.knobs, knobs);
                genericRamp(generic, in, outGeneric.data() + pos, n, knobs);
                vesh::test::AllocationCounter counter;
                fused->processKnobRamp(in, outFused.data() + pos, n, knobs);
                allocations += counter.count();
            } else {
                if (pos >= kSignalLength / 2 && pos - n < kSignalLength / 2) {
                    generic.reset();
                    vesh::test::AllocationCounter counter;
                    fused->reset();
                    allocations += counter.count();
                }
                genericProcess(generic, in, outGeneric.data() + pos, n);
                vesh::test::AllocationCounter counter;
                fused->process(in, outFused.data() + pos, n);
                allocations += counter.count();
            }
            pos += n;
        }
        EXPECT_EQ(allocations, 0);

        double energy = 0.0;
        for (float v : outGeneric) energy += static_cast<double>(v) * v;
        ASSERT_GT(energy / kSignalLength, 1e-6) << "the model must produce a real signal for the comparison";
        const double err = vesh::test::relativeRms(outFused, outGeneric);
        EXPECT_LT(err, 1e-5);
        std::printf("C=%d %s %s P=%d: relative RMS %.3g\n", c.channels, c.film ? "film" : "plain",
                    c.ramp ? "ramp" : "constant", c.knobs, err);
    }
}

}  // namespace
