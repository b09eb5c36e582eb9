#pragma once

// The register-blocked WaveNet layer kernel, written once over a vector type, for the *_avx2.cpp and
// *_avx512.cpp files only (everything here has internal linkage, so no baseline translation unit can end
// up calling a copy compiled for a wider instruction set).
//
// A pass computes F frames of a layer. The F x RB accumulators of a chunk of RB row vectors stay in
// registers for the whole dilated convolution (every tap, every input channel); each weight vector is
// loaded once per pass and kept for all F frames where the registers allow (else read from L1 by each
// FMA). F and RB are chosen per vector type and shape so that accumulators, the kept weight vectors and
// one broadcast fit the register file.
#include <immintrin.h>

#include "sdk/nam/tanh_avx2.h"
#ifdef __AVX512F__
#include "sdk/nam/tanh_avx512.h"
#endif
#include "sdk/nam/wavenet_fast_kernel.h"

namespace nam::wavenet::simd {

#define NAM_INLINE __attribute__((always_inline)) inline

// Eight lanes (ymm). Compiled for AVX-512VL it gets 32 registers instead of 16.
struct V8 {
    using T = __m256;
    static constexpr int W = 8;
#ifdef __AVX512VL__
    static constexpr int kRegisters = 32;
#else
    static constexpr int kRegisters = 16;
#endif
    static NAM_INLINE T load(const float* p) { return _mm256_loadu_ps(p); }
    static NAM_INLINE T loadAligned(const float* p) { return _mm256_load_ps(p); }
    static NAM_INLINE void store(float* p, T v) { _mm256_storeu_ps(p, v); }
    static NAM_INLINE void storeAligned(float* p, T v) { _mm256_store_ps(p, v); }
    static NAM_INLINE T set1(float v) { return _mm256_set1_ps(v); }
    static NAM_INLINE T bcast(const float* p) { return _mm256_broadcast_ss(p); }
    static NAM_INLINE T fmadd(T a, T b, T c) { return _mm256_fmadd_ps(a, b, c); }
    static NAM_INLINE T add(T a, T b) { return _mm256_add_ps(a, b); }
    static NAM_INLINE T mul(T a, T b) { return _mm256_mul_ps(a, b); }
    static NAM_INLINE T relu(T v) { return _mm256_max_ps(v, _mm256_setzero_ps()); }
    // x > 0 ? x : slope x, exactly as the scalar form.
    static NAM_INLINE T leaky(T v, T slope) {
        return _mm256_blendv_ps(_mm256_mul_ps(v, slope), v, _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ));
    }
    static NAM_INLINE T tanh(T v) { return nam::simd::tanh8Fast(v); }
};

#ifdef __AVX512F__
// Sixteen lanes (zmm), 32 registers. set1 from memory folds into the FMA as an embedded broadcast.
struct V16 {
    using T = __m512;
    static constexpr int W = 16;
    static constexpr int kRegisters = 32;
    static NAM_INLINE T load(const float* p) { return _mm512_loadu_ps(p); }
    static NAM_INLINE T loadAligned(const float* p) { return _mm512_load_ps(p); }
    static NAM_INLINE void store(float* p, T v) { _mm512_storeu_ps(p, v); }
    static NAM_INLINE void storeAligned(float* p, T v) { _mm512_store_ps(p, v); }
    static NAM_INLINE T set1(float v) { return _mm512_set1_ps(v); }
    static NAM_INLINE T bcast(const float* p) { return _mm512_set1_ps(*p); }
    static NAM_INLINE T fmadd(T a, T b, T c) { return _mm512_fmadd_ps(a, b, c); }
    static NAM_INLINE T add(T a, T b) { return _mm512_add_ps(a, b); }
    static NAM_INLINE T mul(T a, T b) { return _mm512_mul_ps(a, b); }
    static NAM_INLINE T relu(T v) { return _mm512_max_ps(v, _mm512_setzero_ps()); }
    static NAM_INLINE T leaky(T v, T slope) {
        const __mmask16 positive = _mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_GT_OQ);
        return _mm512_mask_blend_ps(positive, _mm512_mul_ps(v, slope), v);
    }
    static NAM_INLINE T tanh(T v) { return nam::simd::tanh16Fast(v); }
};
#endif

// Sigmoid as 0.5 + 0.5 tanh(x / 2): the tanh's error, halved.
template <class V>
NAM_INLINE typename V::T sigmoid(typename V::T v) {
    const typename V::T half = V::set1(0.5f);
    return V::fmadd(half, V::tanh(V::mul(half, v)), half);
}

template <class V, int ACT>
NAM_INLINE typename V::T activate(typename V::T v, typename V::T slope) {
    if constexpr (ACT == 0) return V::tanh(v);
    else if constexpr (ACT == 1) return V::relu(v);
    else return V::leaky(v, slope);
}

// Layout of a layer with C channels on vectors of V::W lanes: R vectors (P floats) per frame in every
// buffer; the convolution has RO row vectors (CP floats), the gate's rows after the primary ones.
template <class V, int C, bool G>
struct Shape {
    static constexpr int R = (C + V::W - 1) / V::W;
    static constexpr int P = V::W * R;
    static constexpr int RO = G ? 2 * R : R;
    static constexpr int CP = V::W * RO;
    // Row vectors per chunk: the largest divisor of RO that leaves room for at least four frames.
    static constexpr int rowsPerChunk(int rows) {
        for (int rb = rows; rb > 1; --rb)
            if (rows % rb == 0 && 4 * rb + rb + 1 <= V::kRegisters) return rb;
        return 1;
    }
    static constexpr int RB = rowsPerChunk(RO);
    static constexpr int RB1 = rowsPerChunk(R);
    // With 16 registers, chunks of several row vectors hold only their first weight vector; the others
    // are memory operands of the FMAs, which leaves room for more frames (independent FMA chains).
    static constexpr int held(int rb) { return V::kRegisters < 32 && rb > 1 ? 1 : rb; }
    // Frames per pass: as many accumulators as the registers hold beside the held weights, a broadcast
    // and a few registers of slack (without them GCC spills accumulators), at most 16 (more gains nothing
    // once the FMA latency is hidden); with 32 registers rounded down to a power of two, so that host
    // blocks of 64 need no short passes.
    static constexpr int framesFor(int rb) {
        const int f = (V::kRegisters - 3 - held(rb)) / rb;
        if (V::kRegisters < 32) return f;
        return f >= 16 ? 16 : f >= 8 ? 8 : f >= 4 ? 4 : f;
    }
    static constexpr int F = framesFor(RB) < framesFor(RB1) ? framesFor(RB) : framesFor(RB1);
};

// F frames from frame j. x: the layer's input (frame j at x + j P, its history before it); cond: one
// condition value per frame; y: the residual output; head: the head sum, to which the activation is added.
template <class V, int C, bool G, int ACT, int F>
NAM_INLINE void frames(const FastLayerView& L, const float* x, const float* cond, float* y, float* head, long j,
                       typename V::T slope) {
    using S = Shape<V, C, G>;
    using T = typename V::T;
    constexpr int W = V::W, R = S::R, P = S::P, RO = S::RO, CP = S::CP, RB = S::RB, RB1 = S::RB1;
    alignas(64) float z[F][CP];
    alignas(64) float a[F][P];
    // Dilated convolution and input mixin, a chunk of RB row vectors at a time.
    #pragma GCC unroll 4
    for (int r0 = 0; r0 < RO; r0 += RB) {
        T acc[F][RB];
        #pragma GCC unroll 8
        for (int r = 0; r < RB; ++r) {
            const T b = V::load(L.bias + (r0 + r) * W), m = V::load(L.mix + (r0 + r) * W);
            #pragma GCC unroll 16
            for (int f = 0; f < F; ++f) acc[f][r] = V::fmadd(m, V::bcast(cond + j + f), b);
        }
        // Tap k reads the frame (K - 1 - k) dilations back.
        for (int k = 0; k < L.kernel; ++k) {
            const float* xk = x + (j - static_cast<long>(L.kernel - 1 - k) * L.dilation) * P;
            const float* wk = L.conv + static_cast<long>(k) * C * CP + r0 * W;
            #pragma GCC unroll 4
            for (int d = 0; d < C; ++d) {
                constexpr int H = S::held(RB);
                T w[H];
                #pragma GCC unroll 8
                for (int r = 0; r < H; ++r) w[r] = V::load(wk + d * CP + r * W);
                #pragma GCC unroll 16
                for (int f = 0; f < F; ++f) {
                    const T xb = V::bcast(xk + f * P + d);
                    #pragma GCC unroll 8
                    for (int r = 0; r < RB; ++r)
                        acc[f][r] = V::fmadd(r < H ? w[r] : V::load(wk + d * CP + r * W), xb, acc[f][r]);
                }
            }
        }
        #pragma GCC unroll 16
        for (int f = 0; f < F; ++f)
            #pragma GCC unroll 8
            for (int r = 0; r < RB; ++r) V::storeAligned(z[f] + (r0 + r) * W, acc[f][r]);
    }
    // Activation (times the gate's sigmoid), added to the head sum and kept for the 1x1's broadcasts.
    #pragma GCC unroll 16
    for (int f = 0; f < F; ++f)
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            T v = activate<V, ACT>(V::loadAligned(z[f] + r * W), slope);
            if constexpr (G) v = V::mul(v, sigmoid<V>(V::loadAligned(z[f] + P + r * W)));
            float* h = head + (j + f) * P + r * W;
            V::store(h, V::add(V::load(h), v));
            V::storeAligned(a[f] + r * W, v);
        }
    // Residual: input + W1 a + b1.
    const float* cur = x + j * P;
    #pragma GCC unroll 4
    for (int r0 = 0; r0 < R; r0 += RB1) {
        T acc[F][RB1];
        #pragma GCC unroll 8
        for (int r = 0; r < RB1; ++r) {
            const T b = V::load(L.b1 + (r0 + r) * W);
            #pragma GCC unroll 16
            for (int f = 0; f < F; ++f) acc[f][r] = V::add(V::load(cur + f * P + (r0 + r) * W), b);
        }
        #pragma GCC unroll 4
        for (int d = 0; d < C; ++d) {
            constexpr int H = S::held(RB1);
            T w[H];
            #pragma GCC unroll 8
            for (int r = 0; r < H; ++r) w[r] = V::load(L.w1 + d * P + (r0 + r) * W);
            #pragma GCC unroll 16
            for (int f = 0; f < F; ++f) {
                const T ab = V::bcast(a[f] + d);
                #pragma GCC unroll 8
                for (int r = 0; r < RB1; ++r)
                    acc[f][r] = V::fmadd(r < H ? w[r] : V::load(L.w1 + d * P + (r0 + r) * W), ab, acc[f][r]);
            }
        }
        #pragma GCC unroll 16
        for (int f = 0; f < F; ++f)
            #pragma GCC unroll 8
            for (int r = 0; r < RB1; ++r) V::store(y + (j + f) * P + (r0 + r) * W, acc[f][r]);
    }
}

template <class V, int C, bool G, int ACT>
void layer(const FastLayerView& L, const float* x, const float* cond, float* y, float* head, int n) {
    constexpr int F = Shape<V, C, G>::F, F2 = F > 4 ? 4 : 1;
    const typename V::T slope = V::set1(L.slope);
    long j = 0;
    for (; j + F <= n; j += F) frames<V, C, G, ACT, F>(L, x, cond, y, head, j, slope);
    if constexpr (F2 > 1)
        for (; j + F2 <= n; j += F2) frames<V, C, G, ACT, F2>(L, x, cond, y, head, j, slope);
    for (; j < n; ++j) frames<V, C, G, ACT, 1>(L, x, cond, y, head, j, slope);
}

template <class V, int C, bool G>
void layerFor(const FastLayerView& L, const float* x, const float* cond, float* y, float* head, int n) {
    switch (L.activation) {
        case 0: layer<V, C, G, 0>(L, x, cond, y, head, n); break;
        case 1: layer<V, C, G, 1>(L, x, cond, y, head, n); break;
        default: layer<V, C, G, 2>(L, x, cond, y, head, n); break;
    }
}

// Ungated layers of every listed width, gated ones of 8 channels and more.
template <class V, int C>
void layerOf(const FastLayerView& L, const float* x, const float* cond, float* y, float* head, int n) {
    if constexpr (C >= 8) {
        if (L.gated) return layerFor<V, C, true>(L, x, cond, y, head, n);
    }
    layerFor<V, C, false>(L, x, cond, y, head, n);
}

}  // namespace nam::wavenet::simd
