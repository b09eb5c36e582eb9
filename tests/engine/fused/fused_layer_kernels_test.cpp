// The per-group layer kernels: a single group against a scalar evaluation of
// the same fused multiply-adds, and three groups side by side against three
// single groups, bit for bit, in every member of the 3-channel family.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/nam/dense_kernel.h"
#include "engine/fused/fused_history_ring.h"
#include "engine/fused/fused_layer_kernels.h"
#include "tests/engine/fused/fused_test_support.h"
#include "tests/support/seeded_values.h"

namespace {

using vesh::FusedLayer;
using vesh::FusedPass;
using vesh::test::Lcg;

// A layer with random weights, terms, deltas and history; the mirror is kept
// equal to the ring's first S entries.
FusedLayer<3> randomLayer(int k, int dilation, int S, std::uint32_t seed) {
    // One generator fills all the fields in a fixed order, so the seed determines the whole layer.
    // Adding or moving a draw changes the values drawn after it.
    Lcg r(seed);
    FusedLayer<3> L;
    L.kernelSize = k;
    L.dilation = dilation;
    // Distance from the oldest tap to the newest: kernel size 6 with dilation 239 gives 1195.
    L.span = dilation * (k - 1);
    // Nine weights per tap, for 3 outputs by 3 inputs. The four extra entries stay zero and the
    // scalar reference never reads them.
    L.convWeights.assign(static_cast<size_t>(9 * k + 4), 0.0f);
    for (int i = 0; i < 9 * k; ++i) L.convWeights[static_cast<size_t>(i)] = r.next(0.5f);
    for (int c = 0; c < 3; ++c) {
        L.convBias[c] = r.next(0.1f);
        L.layer1x1Bias[c] = r.next(0.1f);
        for (int i = 0; i < 3; ++i) L.layer1x1Weights[c][i] = r.next(0.6f);
        L.combinedAudio[c] = r.next(0.4f);
        L.convPost.audio[c] = r.next(0.2f);
        L.activationPre.audio[c] = r.next(0.2f);
        L.activationPre.audio[3 + c] = r.next(0.2f);
    }
    // Four sets of three, one value per channel: 0-2 scale the convolution, 3-5 are added to it,
    // 6-8 scale that sum and 9-11 shift it. The deltas matter only in a ramping pass.
    for (int t = 0; t < 12; ++t) {
        L.terms[t] = r.next(1.0f);
        L.termDeltas[t] = r.next(0.3f);
    }
    // Room for the span plus S samples, rounded up to a power of two so that positions wrap with a
    // mask: 1195 + 40 = 1235 becomes 2048.
    L.ringSize = vesh::fusedRingSize(L.span + S);
    L.stride = L.ringSize + S;
    L.history.assign(static_cast<size_t>(3 * L.stride), 0.0f);
    for (int c = 0; c < 3; ++c) {
        float* row = L.history.data() + c * L.stride;
        for (int i = 0; i < L.ringSize; ++i) row[i] = r.next(1.0f);
        // With this copy, a read of up to S samples may start at any ring position and run
        // straight on without wrapping.
        std::memcpy(row + L.ringSize, row, sizeof(float) * static_cast<size_t>(S));
    }
    return L;
}

// The layer's group computation one sample at a time with std::fma.
void scalarGroups(const FusedLayer<3>& L, const int* taps, const FusedPass& p, int samples, std::vector<float>& X,
                  std::vector<float>& H) {
    const int S = p.stride;
    for (int s = 0; s < samples; ++s) {
        float conv[3];
        // The order of the additions, bias first and then taps from oldest to newest, is part of
        // the expected result, since another order would round differently. Weights are stored by
        // tap, then input, then output: output 1, input 2, tap 4 is entry 1 + 6 + 36 = 43.
        for (int o = 0; o < 3; ++o) {
            conv[o] = L.convBias[o];
            for (int m = 0; m < L.kernelSize; ++m)
                for (int i = 0; i < 3; ++i)
                    conv[o] = std::fma(L.convWeights[static_cast<size_t>(o + 3 * i + 9 * m)],
                                       L.history[static_cast<size_t>(i * L.stride + taps[m] + s)], conv[o]);
        }
        const float x = p.input[s];
        // Equals (s + 1) * rampStep, written as the start of the group of eight plus the place
        // within it. Sample 10 gives 8 + 3 = 11 steps.
        const float r = (static_cast<float>(s / 8 * 8) + static_cast<float>(s % 8 + 1)) * p.rampStep;
        auto term = [&](int t) { return p.ramp ? std::fma(L.termDeltas[t], r, L.terms[t]) : L.terms[t]; };
        float act[3];
        for (int c = 0; c < 3; ++c) {
            float q;
            if (p.film) {
                const float z = std::fma(conv[c], std::fma(L.convPost.audio[c], x, term(c)),
                                         std::fma(L.combinedAudio[c], x, term(3 + c)));
                q = std::fma(z, std::fma(L.activationPre.audio[c], x, term(6 + c)),
                             std::fma(L.activationPre.audio[3 + c], x, term(9 + c)));
            } else {
                // Without FiLM only terms 3-5 take part, and the convolution is joined by a plain
                // addition, which rounds separately from the fused step before it.
                q = conv[c] + std::fma(L.combinedAudio[c], x, term(3 + c));
            }
            // The larger of q and 0.01q is the leaky ReLU: 2 stays 2, and -2 becomes -0.02.
            const float leak = 0.01f * q;
            act[c] = q > leak ? q : leak;
            H[static_cast<size_t>(c * S + s)] += act[c];
        }
        // Runs after all three activations are known, as each output mixes all of them. The
        // residual is updated in place, while the head sum above is added to.
        for (int o = 0; o < 3; ++o) {
            float acc = L.layer1x1Bias[o] + X[static_cast<size_t>(o * S + s)];
            for (int i = 0; i < 3; ++i) acc = std::fma(L.layer1x1Weights[o][i], act[i], acc);
            X[static_cast<size_t>(o * S + s)] = acc;
        }
    }
}

TEST(FusedLayerKernels, GroupsFollowTheirArithmeticExactly) {
    VESH_SKIP_WITHOUT_AVX2_FMA();
    constexpr int kGroups = 3;
    // 24 processed samples plus 16 more per row. The scalar reference leaves those 16 alone, and
    // the comparisons cover whole rows, so a kernel that writes past its groups fails.
    constexpr int S = 8 * kGroups + 16;
    struct Case {
        int k;
        int dilation;
        bool film;
        bool ramp;
    };
    const Case cases[] = {
        {6, 239, false, false}, {6, 239, true, false}, {6, 17, false, true}, {6, 1, true, true},
        {15, 1, false, false},  {15, 13, true, false}, {15, 13, false, true}, {15, 13, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("k=" + std::to_string(c.k) + " d=" + std::to_string(c.dilation) + (c.film ? " film" : "") +
                     (c.ramp ? " ramp" : ""));
        const FusedLayer<3> layer = randomLayer(c.k, c.dilation, S, 99u + static_cast<std::uint32_t>(c.k * c.dilation));
        Lcg r(5);
        std::vector<float> residual(3 * S), headSum(3 * S), input(S);
        for (float& v : residual) v = r.next(1.0f);
        for (float& v : headSum) v = r.next(1.0f);
        for (float& v : input) v = r.next(0.5f);
        // A window that runs over the end of the ring into the mirror.
        const int p0 = layer.ringSize - 5;
        int taps[vesh::kFusedMaxTaps];
        // The last tap starts 5 entries before the ring's end, so its 24 samples take 5 from the
        // ring and 19 from the mirror. With 15 taps and dilation 13 the ring has 256 entries and
        // the taps run from 69 to 251.
        for (int m = 0; m < c.k; ++m) taps[m] = (p0 + (m - (c.k - 1)) * c.dilation) & (layer.ringSize - 1);

        // Copied before any kernel runs, because the kernels work in place and all three
        // computations need the same starting data.
        std::vector<float> residual3 = residual, headSum3 = headSum, residualRef = residual, headSumRef = headSum;
        FusedPass single{residual.data(), headSum.data(), input.data(), S, 1.0f / 21.0f, c.film, c.ramp};
        FusedPass triple{residual3.data(), headSum3.data(), input.data(), S, 1.0f / 21.0f, c.film, c.ramp};
        for (int g = 0; g < kGroups; ++g) vesh::runLayerGroup<3>(single, layer, taps, g);
        vesh::runLayerTriple<3>(triple, layer, taps, 0);
        // Only the input, stride and ramp and FiLM settings are taken from the pass; the results
        // go to the reference copies.
        scalarGroups(layer, taps, single, 8 * kGroups, residualRef, headSumRef);
        EXPECT_EQ(std::memcmp(residual.data(), residualRef.data(), residual.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(headSum.data(), headSumRef.data(), headSum.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(residual.data(), residual3.data(), residual.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(headSum.data(), headSum3.data(), headSum.size() * sizeof(float)), 0);
    }
}

// Has no skip, so it also runs on processors without these instructions, where the expected answer
// is false.
TEST(FusedLayerKernels, ProcessorCheckAgreesWithTheCompiler) {
    __builtin_cpu_init();
    const bool expected = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    EXPECT_EQ(nam::kernel::cpuHasAvx2Fma(), expected);
}

}  // namespace
