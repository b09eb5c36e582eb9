#include <immintrin.h>

// Only intrinsics and file-local code here (see dense_kernel_avx2.cpp).
#include "sdk/nam/lstm_fast_kernel.h"
#include "sdk/nam/tanh_avx2.h"

namespace nam::lstm::detail {

namespace {

#define NAM_INLINE __attribute__((always_inline)) inline

template <int N>
NAM_INLINE void column(const float* col, __m256 b, __m256* acc) {
    #pragma GCC unroll 12
    for (int r = 0; r < N; ++r) acc[r] = _mm256_fmadd_ps(_mm256_loadu_ps(col + 8 * r), b, acc[r]);
}

// acc[0 .. N) += rows r0 .. r0 + 8N of W times the frame's inputs and the hidden state (R vectors, zero
// columns beyond the real values). The hidden state, just stored by the previous frame, is read back
// whole and its lanes spread by shuffles: fewer loads in a loop bound by loading the weights.
template <int N, int R>
NAM_INLINE void gatePass(const FastCellView& cell, int ldw, const float* x, const float* h, __m256* acc, int r0) {
    const float* col = cell.w + r0;
    for (int d = 0; d < cell.in; ++d, col += ldw) column<N>(col, _mm256_broadcast_ss(x + d), acc);
    #pragma GCC unroll 4
    for (int v = 0; v < R; ++v, col += 8 * ldw) {
        const __m256 hv = _mm256_loadu_ps(h + 8 * v);
        const __m256 lo = _mm256_permute2f128_ps(hv, hv, 0x00), hi = _mm256_permute2f128_ps(hv, hv, 0x11);
        column<N>(col + 0 * ldw, _mm256_shuffle_ps(lo, lo, 0x00), acc);
        column<N>(col + 1 * ldw, _mm256_shuffle_ps(lo, lo, 0x55), acc);
        column<N>(col + 2 * ldw, _mm256_shuffle_ps(lo, lo, 0xaa), acc);
        column<N>(col + 3 * ldw, _mm256_shuffle_ps(lo, lo, 0xff), acc);
        column<N>(col + 4 * ldw, _mm256_shuffle_ps(hi, hi, 0x00), acc);
        column<N>(col + 5 * ldw, _mm256_shuffle_ps(hi, hi, 0x55), acc);
        column<N>(col + 6 * ldw, _mm256_shuffle_ps(hi, hi, 0xaa), acc);
        column<N>(col + 7 * ldw, _mm256_shuffle_ps(hi, hi, 0xff), acc);
    }
}

// R vectors per gate (padded = 8R).
template <int R>
void cell(const FastCellView& v, const float* x, long xStride, float* h, float* c, float* hOut, const FastHeadView* head,
          int n) {
    constexpr int G = 4 * R, P = 8 * R;
    const __m256 half = _mm256_set1_ps(0.5f);
    __m256 cs[R];
    #pragma GCC unroll 4
    for (int r = 0; r < R; ++r) cs[r] = _mm256_loadu_ps(c + 8 * r);
    for (int t = 0; t < n; ++t) {
        __m256 g[G];
        #pragma GCC unroll 16
        for (int r = 0; r < G; ++r) g[r] = _mm256_loadu_ps(v.bias + 8 * r);
        // At most 12 accumulators per pass over the columns, so that they stay in registers.
        if constexpr (G <= 12) {
            gatePass<G, R>(v, G * 8, x + t * xStride, h, g, 0);
        } else {
            gatePass<G / 2, R>(v, G * 8, x + t * xStride, h, g, 0);
            gatePass<G / 2, R>(v, G * 8, x + t * xStride, h, g + G / 2, G / 2 * 8);
        }
        __m256 dot = _mm256_setzero_ps();
        #pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const __m256 i = _mm256_fmadd_ps(half, simd::tanh8(g[r]), half);
            const __m256 f = _mm256_fmadd_ps(half, simd::tanh8(g[R + r]), half);
            const __m256 cg = simd::tanh8(g[2 * R + r]);
            const __m256 o = _mm256_fmadd_ps(half, simd::tanh8(g[3 * R + r]), half);
            cs[r] = _mm256_fmadd_ps(f, cs[r], _mm256_mul_ps(i, cg));
            const __m256 hv = _mm256_mul_ps(o, simd::tanh8(cs[r]));
            _mm256_storeu_ps(h + 8 * r, hv);
            _mm256_storeu_ps(hOut + t * P + 8 * r, hv);
            if (head) dot = _mm256_fmadd_ps(_mm256_loadu_ps(head->w + 8 * r), hv, dot);
        }
        if (head) {
            const __m128 s4 = _mm_add_ps(_mm256_castps256_ps128(dot), _mm256_extractf128_ps(dot, 1));
            const __m128 s2 = _mm_add_ps(s4, _mm_movehl_ps(s4, s4));
            head->y[t] = head->bias + _mm_cvtss_f32(_mm_add_ss(s2, _mm_shuffle_ps(s2, s2, 1)));
        }
    }
    #pragma GCC unroll 4
    for (int r = 0; r < R; ++r) _mm256_storeu_ps(c + 8 * r, cs[r]);
}

}  // namespace

void runFastCellAvx2(const FastCellView& v, const float* x, long xStride, float* h, float* c, float* hOut,
                     const FastHeadView* head, int n) {
    switch (v.padded) {
        case 8: cell<1>(v, x, xStride, h, c, hOut, head, n); break;
        case 16: cell<2>(v, x, xStride, h, c, hOut, head, n); break;
        case 24: cell<3>(v, x, xStride, h, c, hOut, head, n); break;
        case 32: cell<4>(v, x, xStride, h, c, hOut, head, n); break;
        default: break;
    }
}

}  // namespace nam::lstm::detail
