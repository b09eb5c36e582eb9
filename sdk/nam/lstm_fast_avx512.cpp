// Only intrinsics and file-local code here (see dense_kernel_avx2.cpp).
//
// The gate rows of a cell (four gates of `padded` rows each, 8R in all four) lie in 2R 16-lane vectors,
// half as many products as on eight lanes. The hidden state's columns alternate between two sets of
// accumulators, halving the chain of dependent FMAs from one frame to the next.
// GCC 12 warns of the undefined pass-through operand inside _mm512_max_ps and _mm512_min_ps.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "sdk/nam/lstm_fast_kernel.h"
#include "sdk/nam/tanh_avx2.h"
#include "sdk/nam/tanh_avx512.h"

namespace nam::lstm::detail {

namespace {

#define NAM_INLINE __attribute__((always_inline)) inline

template <int Z>
NAM_INLINE void column(const float* col, __m512 b, __m512* acc) {
    #pragma GCC unroll 8
    for (int z = 0; z < Z; ++z) acc[z] = _mm512_fmadd_ps(_mm512_loadu_ps(col + 16 * z), b, acc[z]);
}

// R 8-lane vectors per gate (padded = 8R), Z = 2R 16-lane vectors of gate rows.
template <int R>
void cell(const FastCellView& v, const float* x, long xStride, float* h, float* c, float* hOut, const FastHeadView* head,
          int n) {
    constexpr int Z = 2 * R, P = 8 * R, ldw = 4 * P;
    // After one tanh over every row: the input, forget and output gates (rows halved in the weights) are
    // 0.5 + 0.5 t, the cell gate t itself.
    alignas(64) float scaleRows[4 * P], offsetRows[4 * P];
    for (int r = 0; r < 4 * P; ++r) {
        const bool cellGate = r >= 2 * P && r < 3 * P;
        scaleRows[r] = cellGate ? 1.0f : 0.5f;
        offsetRows[r] = cellGate ? 0.0f : 0.5f;
    }
    __m256 cs[R];
    #pragma GCC unroll 4
    for (int r = 0; r < R; ++r) cs[r] = _mm256_loadu_ps(c + 8 * r);
    alignas(64) float gates[4 * P];
    for (int t = 0; t < n; ++t) {
        __m512 a[Z], b[Z];
        #pragma GCC unroll 8
        for (int z = 0; z < Z; ++z) a[z] = _mm512_loadu_ps(v.bias + 16 * z), b[z] = _mm512_setzero_ps();
        const float* col = v.w;
        const float* xt = x + t * xStride;
        for (int d = 0; d < v.in; ++d, col += ldw) column<Z>(col, _mm512_set1_ps(xt[d]), a);
        #pragma GCC unroll 4
        for (int k = 0; k < P; k += 2, col += 2 * ldw) {
            column<Z>(col, _mm512_set1_ps(h[k]), a);
            column<Z>(col + ldw, _mm512_set1_ps(h[k + 1]), b);
        }
        #pragma GCC unroll 8
        for (int z = 0; z < Z; ++z) {
            const __m512 s = simd::tanh16(_mm512_add_ps(a[z], b[z]));
            _mm512_store_ps(gates + 16 * z, _mm512_fmadd_ps(_mm512_load_ps(scaleRows + 16 * z), s,
                                                            _mm512_load_ps(offsetRows + 16 * z)));
        }
        __m256 dot = _mm256_setzero_ps();
        #pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const __m256 i = _mm256_load_ps(gates + 8 * r), f = _mm256_load_ps(gates + P + 8 * r);
            const __m256 cg = _mm256_load_ps(gates + 2 * P + 8 * r), o = _mm256_load_ps(gates + 3 * P + 8 * r);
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

void runFastCellAvx512(const FastCellView& v, const float* x, long xStride, float* h, float* c, float* hOut,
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
