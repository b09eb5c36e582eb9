// The sixteen layer kernels of the fused network (3 or 8 channels, 6 or 15
// taps, FiLM or plain, constant or ramped knobs) as one template. Every value
// is an 8-lane vector of consecutive samples; weights are broadcast, history
// taps are unaligned loads from the mirrored ring, so nothing gathers and no
// sample needs a scalar tail.
//
// The channel and group loops are unrolled so that the accumulators stay in
// registers. Only intrinsics and this file's own functions run here: an inline function
// shared with baseline code could be emitted from this AVX2 object and picked
// by the linker for callers on any processor.

#include <immintrin.h>

#include "engine/fused/fused_history_ring.h"
#include "engine/fused/fused_layer_kernels.h"

namespace vesh {

namespace {

template <int C, int K, bool Film, bool Ramp, int NG>
__attribute__((always_inline)) inline void groupsKernel(const FusedPass& pass, const FusedLayer<C>& layer,
                                                        const int* tapStarts, int firstSample) {
    const float* history = layer.history.data();
    const float* weights = layer.convWeights.data();
    const long stride = layer.stride;

    // 1. Convolution, taps oldest first, inputs in order within a tap.
    __m256 conv[NG][C];
    #pragma GCC unroll 8
    for (int o = 0; o < C; ++o) {
        const __m256 b = _mm256_broadcast_ss(&layer.convBias[o]);
        #pragma GCC unroll 8
        for (int g = 0; g < NG; ++g) conv[g][o] = b;
    }
    for (int m = 0; m < K; ++m) {
        const float* tap = history + tapStarts[m] + firstSample;
        const float* w = weights + C * C * m;
        #pragma GCC unroll 8
        for (int i = 0; i < C; ++i) {
            __m256 h[NG];
            #pragma GCC unroll 8
            for (int g = 0; g < NG; ++g) h[g] = _mm256_loadu_ps(tap + i * stride + 8 * g);
            #pragma GCC unroll 8
            for (int o = 0; o < C; ++o) {
                const __m256 wv = _mm256_broadcast_ss(w + o + C * i);
                #pragma GCC unroll 8
                for (int g = 0; g < NG; ++g) conv[g][o] = _mm256_fmadd_ps(wv, h[g], conv[g][o]);
            }
        }
    }

    const int S = pass.stride;
    #pragma GCC unroll 8
    for (int g = 0; g < NG; ++g) {
        const int s0 = firstSample + 8 * g;
        const __m256 x = _mm256_loadu_ps(pass.input + s0);
        __m256 r = _mm256_setzero_ps();
        if constexpr (Ramp) {
            const __m256 lanes = _mm256_setr_ps(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f);
            r = _mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(s0)), lanes),
                              _mm256_set1_ps(pass.rampStep));
        }
        auto term = [&](int index) {
            const __m256 t = _mm256_broadcast_ss(&layer.terms[index]);
            if constexpr (Ramp) return _mm256_fmadd_ps(_mm256_broadcast_ss(&layer.termDeltas[index]), r, t);
            return t;
        };

        // 3-5. Pre-activation, LeakyReLU, head contribution.
        const __m256 slope = _mm256_set1_ps(0.01f);
        __m256 act[C];
        #pragma GCC unroll 8
        for (int c = 0; c < C; ++c) {
            __m256 q;
            if constexpr (Film) {
                const __m256 scale0 = _mm256_fmadd_ps(_mm256_broadcast_ss(&layer.convPost.audio[c]), x, term(c));
                const __m256 shift0 = _mm256_fmadd_ps(_mm256_broadcast_ss(&layer.combinedAudio[c]), x, term(C + c));
                const __m256 z = _mm256_fmadd_ps(conv[g][c], scale0, shift0);
                const __m256 scale1 =
                    _mm256_fmadd_ps(_mm256_broadcast_ss(&layer.activationPre.audio[c]), x, term(2 * C + c));
                const __m256 shift1 =
                    _mm256_fmadd_ps(_mm256_broadcast_ss(&layer.activationPre.audio[C + c]), x, term(3 * C + c));
                q = _mm256_fmadd_ps(z, scale1, shift1);
            } else {
                q = _mm256_add_ps(conv[g][c],
                                  _mm256_fmadd_ps(_mm256_broadcast_ss(&layer.combinedAudio[c]), x, term(C + c)));
            }
            // A NaN q makes both operands NaN, so it stays NaN.
            act[c] = _mm256_max_ps(q, _mm256_mul_ps(slope, q));
            float* h = pass.headSum + c * S + s0;
            _mm256_storeu_ps(h, _mm256_add_ps(_mm256_loadu_ps(h), act[c]));
        }

        // 6. Residual through the layer 1x1; all outputs use this group's
        // activations, so the order of the outputs does not matter.
        #pragma GCC unroll 8
        for (int o = 0; o < C; ++o) {
            float* xo = pass.residual + o * S + s0;
            __m256 acc = _mm256_add_ps(_mm256_broadcast_ss(&layer.layer1x1Bias[o]), _mm256_loadu_ps(xo));
            #pragma GCC unroll 8
            for (int i = 0; i < C; ++i)
                acc = _mm256_fmadd_ps(_mm256_broadcast_ss(&layer.layer1x1Weights[o][i]), act[i], acc);
            _mm256_storeu_ps(xo, acc);
        }
    }
}

template <int C, int K, bool Film, bool Ramp>
void runGroups(const FusedPass& pass, const FusedLayer<C>& layer, const int* tapStarts, int groups) {
    int g = 0;
    if constexpr (C == 3) {
        for (; g + 3 <= groups; g += 3) groupsKernel<C, K, Film, Ramp, 3>(pass, layer, tapStarts, 8 * g);
    }
    for (; g < groups; ++g) groupsKernel<C, K, Film, Ramp, 1>(pass, layer, tapStarts, 8 * g);
}

template <int C, int NG>
void dispatchGroups(const FusedPass& pass, const FusedLayer<C>& layer, const int* tapStarts, int firstSample) {
    const int key = (layer.kernelSize == 15 ? 4 : 0) | (pass.film ? 2 : 0) | (pass.ramp ? 1 : 0);
    switch (key) {
        case 0: groupsKernel<C, 6, false, false, NG>(pass, layer, tapStarts, firstSample); break;
        case 1: groupsKernel<C, 6, false, true, NG>(pass, layer, tapStarts, firstSample); break;
        case 2: groupsKernel<C, 6, true, false, NG>(pass, layer, tapStarts, firstSample); break;
        case 3: groupsKernel<C, 6, true, true, NG>(pass, layer, tapStarts, firstSample); break;
        case 4: groupsKernel<C, 15, false, false, NG>(pass, layer, tapStarts, firstSample); break;
        case 5: groupsKernel<C, 15, false, true, NG>(pass, layer, tapStarts, firstSample); break;
        case 6: groupsKernel<C, 15, true, false, NG>(pass, layer, tapStarts, firstSample); break;
        default: groupsKernel<C, 15, true, true, NG>(pass, layer, tapStarts, firstSample); break;
    }
}

}  // namespace

template <int C>
void runLayer(const FusedPass& pass, FusedLayer<C>& layer, int n, int groups) {
    const int p0 = layer.position;
    pushHistory(layer.history.data(), layer.ringSize, layer.stride, &layer.position, pass.residual, C, n);

    // Tap m looks (k - 1 - m) * d samples back; the ring size is a power of
    // two, so the mask is the modulo also for negative offsets.
    const int k = layer.kernelSize;
    const int mask = layer.ringSize - 1;
    int tapStarts[kFusedMaxTaps];
    for (int m = 0; m < k; ++m) tapStarts[m] = (p0 + (m - (k - 1)) * layer.dilation) & mask;

    const int key = (k == 15 ? 4 : 0) | (pass.film ? 2 : 0) | (pass.ramp ? 1 : 0);
    switch (key) {
        case 0: runGroups<C, 6, false, false>(pass, layer, tapStarts, groups); break;
        case 1: runGroups<C, 6, false, true>(pass, layer, tapStarts, groups); break;
        case 2: runGroups<C, 6, true, false>(pass, layer, tapStarts, groups); break;
        case 3: runGroups<C, 6, true, true>(pass, layer, tapStarts, groups); break;
        case 4: runGroups<C, 15, false, false>(pass, layer, tapStarts, groups); break;
        case 5: runGroups<C, 15, false, true>(pass, layer, tapStarts, groups); break;
        case 6: runGroups<C, 15, true, false>(pass, layer, tapStarts, groups); break;
        default: runGroups<C, 15, true, true>(pass, layer, tapStarts, groups); break;
    }
}

template <int C>
void runLayerGroup(const FusedPass& pass, const FusedLayer<C>& layer, const int* tapStarts, int group) {
    dispatchGroups<C, 1>(pass, layer, tapStarts, 8 * group);
}

template <int C>
void runLayerTriple(const FusedPass& pass, const FusedLayer<C>& layer, const int* tapStarts, int firstSample) {
    dispatchGroups<C, 3>(pass, layer, tapStarts, firstSample);
}

template void runLayer<3>(const FusedPass&, FusedLayer<3>&, int, int);
template void runLayer<8>(const FusedPass&, FusedLayer<8>&, int, int);
template void runLayerGroup<3>(const FusedPass&, const FusedLayer<3>&, const int*, int);
template void runLayerGroup<8>(const FusedPass&, const FusedLayer<8>&, const int*, int);
template void runLayerTriple<3>(const FusedPass&, const FusedLayer<3>&, const int*, int);

}  // namespace vesh
