// Only intrinsics and file-local code here (see dense_kernel_avx2.cpp).
//
// Layers of at most 8 channels with frames in the lanes: every buffer holds one row of frames per
// channel, a vector is 16 frames of one channel, and a weight is a broadcast folded into its FMA. Eight
// channels fill the 16 lanes as they could not with channels in the lanes, and the activation runs on
// half as many vectors. The accumulators of all output channels, then the activations, stay in registers.
// GCC 12 warns of the undefined pass-through operand inside _mm512_max_ps and _mm512_min_ps.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "sdk/nam/tanh_avx512.h"
#include "sdk/nam/wavenet_fast_kernel.h"

namespace nam::wavenet {

namespace {

#define NAM_INLINE __attribute__((always_inline)) inline

template <int ACT>
NAM_INLINE __m512 activate(__m512 v, __m512 slope) {
    if constexpr (ACT == 0) return simd::tanh16Fast(v);
    else if constexpr (ACT == 1) return _mm512_max_ps(v, _mm512_setzero_ps());
    else {
        const __mmask16 positive = _mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_GT_OQ);
        return _mm512_mask_blend_ps(positive, _mm512_mul_ps(v, slope), v);
    }
}

NAM_INLINE __m512 sigmoid(__m512 v) {
    const __m512 half = _mm512_set1_ps(0.5f);
    return _mm512_fmadd_ps(half, simd::tanh16Fast(_mm512_mul_ps(half, v)), half);
}

// Up to 16 frames from frame j (the lanes of `m`). Weights as packed for the channels-in-lanes kernels
// with 8 rows per block: the gate's row q of a gated layer at 8 + q.
template <int C, bool G, int ACT>
NAM_INLINE void chunk(const FastLayerView& L, const FastRowsIo& io, const float* cond, long j, __mmask16 m,
                      __m512 slope) {
    constexpr int CO = G ? 2 * C : C, CP = G ? 16 : 8;
    auto row = [](int q) { return q < C ? q : 8 + q - C; };
    __m512 acc[CO];
    const __m512 cv = _mm512_maskz_loadu_ps(m, cond + j);
    #pragma GCC unroll 16
    for (int q = 0; q < CO; ++q) acc[q] = _mm512_fmadd_ps(_mm512_set1_ps(L.mix[row(q)]), cv, _mm512_set1_ps(L.bias[row(q)]));
    for (int k = 0; k < L.kernel; ++k) {
        const long at = j - static_cast<long>(L.kernel - 1 - k) * L.dilation;
        const float* wk = L.conv + static_cast<long>(k) * C * CP;
        #pragma GCC unroll 8
        for (int d = 0; d < C; ++d) {
            const __m512 xv = _mm512_maskz_loadu_ps(m, io.x + d * io.xStride + at);
            #pragma GCC unroll 16
            for (int q = 0; q < CO; ++q) acc[q] = _mm512_fmadd_ps(_mm512_set1_ps(wk[d * CP + row(q)]), xv, acc[q]);
        }
    }
    __m512 a[C];
    #pragma GCC unroll 8
    for (int r = 0; r < C; ++r) {
        a[r] = activate<ACT>(acc[r], slope);
        if constexpr (G) a[r] = _mm512_mul_ps(a[r], sigmoid(acc[C + r]));
        float* h = io.head + r * io.headStride + j;
        _mm512_mask_storeu_ps(h, m, _mm512_add_ps(_mm512_maskz_loadu_ps(m, h), a[r]));
    }
    // Residual: input + W1 a + b1.
    #pragma GCC unroll 8
    for (int r = 0; r < C; ++r) {
        __m512 y = _mm512_add_ps(_mm512_maskz_loadu_ps(m, io.x + r * io.xStride + j), _mm512_set1_ps(L.b1[r]));
        #pragma GCC unroll 8
        for (int d = 0; d < C; ++d) y = _mm512_fmadd_ps(_mm512_set1_ps(L.w1[d * 8 + r]), a[d], y);
        _mm512_mask_storeu_ps(io.y + r * io.yStride + j, m, y);
    }
}

template <int C, bool G, int ACT>
void layer(const FastLayerView& L, const FastRowsIo& io, const float* cond, int n) {
    const __m512 slope = _mm512_set1_ps(L.slope);
    long j = 0;
    for (; j + 16 <= n; j += 16) chunk<C, G, ACT>(L, io, cond, j, 0xffff, slope);
    if (j < n) chunk<C, G, ACT>(L, io, cond, j, static_cast<__mmask16>((1u << (n - j)) - 1), slope);
}

template <int C, bool G>
void layerFor(const FastLayerView& L, const FastRowsIo& io, const float* cond, int n) {
    switch (L.activation) {
        case 0: layer<C, G, 0>(L, io, cond, n); break;
        case 1: layer<C, G, 1>(L, io, cond, n); break;
        default: layer<C, G, 2>(L, io, cond, n); break;
    }
}

template <int C>
void layerOf(const FastLayerView& L, const FastRowsIo& io, const float* cond, int n) {
    if constexpr (C == 8) {
        if (L.gated) return layerFor<C, true>(L, io, cond, n);
    }
    layerFor<C, false>(L, io, cond, n);
}

}  // namespace

void runFastRowsLayerAvx512(int channels, const FastLayerView& L, const FastRowsIo& io, const float* cond, int n) {
    switch (channels) {
        case 2: layerOf<2>(L, io, cond, n); break;
        case 3: layerOf<3>(L, io, cond, n); break;
        case 4: layerOf<4>(L, io, cond, n); break;
        case 6: layerOf<6>(L, io, cond, n); break;
        case 8: layerOf<8>(L, io, cond, n); break;
        default: break;
    }
}

}  // namespace nam::wavenet
