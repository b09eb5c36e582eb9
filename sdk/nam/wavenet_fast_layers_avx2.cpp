#include <immintrin.h>

// Only intrinsics and file-local code here (see dense_kernel_avx2.cpp).
#include "sdk/nam/tanh_avx2.h"
#include "sdk/nam/wavenet_fast_kernel.h"

namespace nam::wavenet {

namespace {

#define NAM_INLINE __attribute__((always_inline)) inline

NAM_INLINE __m256 activate(__m256 v, int code, __m256 slope) {
    if (code == 0) return simd::tanh8(v);
    if (code == 1) return _mm256_max_ps(v, _mm256_setzero_ps());
    // LeakyReLU: x > 0 ? x : slope x, exactly as the scalar form.
    return _mm256_blendv_ps(_mm256_mul_ps(v, slope), v, _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ));
}

// F frames starting at frame j of a layer with C channels (R = C / 8 rounded up vectors per frame, P = 8R
// floats per frame in every buffer).
template <int C, int F, int ACT>
NAM_INLINE void frames(const FastLayerView& L, const float* x, const float* cond, float* y, float* head, long j,
                       __m256 slope) {
    constexpr int R = (C + 7) / 8, P = 8 * R;
    __m256 acc[F][R];
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
        const __m256 b = _mm256_loadu_ps(L.bias + 8 * r), m = _mm256_loadu_ps(L.mix + 8 * r);
        #pragma GCC unroll 8
        for (int f = 0; f < F; ++f) acc[f][r] = _mm256_fmadd_ps(m, _mm256_broadcast_ss(cond + j + f), b);
    }
    // Dilated convolution: tap k reads the frame (K - 1 - k) dilations back.
    for (int k = 0; k < L.kernel; ++k) {
        const float* xk = x + (j - static_cast<long>(L.kernel - 1 - k) * L.dilation) * P;
        const float* wk = L.conv + static_cast<long>(k) * C * P;
        #pragma GCC unroll 16
        for (int d = 0; d < C; ++d) {
            __m256 w[R];
            #pragma GCC unroll 8
            for (int r = 0; r < R; ++r) w[r] = _mm256_loadu_ps(wk + d * P + 8 * r);
            #pragma GCC unroll 8
            for (int f = 0; f < F; ++f) {
                const __m256 xb = _mm256_broadcast_ss(xk + f * P + d);
                #pragma GCC unroll 8
                for (int r = 0; r < R; ++r) acc[f][r] = _mm256_fmadd_ps(w[r], xb, acc[f][r]);
            }
        }
    }
    // Activation, head sum, and the activation kept for the 1x1's broadcasts.
    alignas(32) float a[F][P];
    #pragma GCC unroll 8
    for (int f = 0; f < F; ++f)
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const __m256 v = activate(acc[f][r], ACT, slope);
            float* h = head + (j + f) * P + 8 * r;
            _mm256_storeu_ps(h, _mm256_add_ps(_mm256_loadu_ps(h), v));
            _mm256_store_ps(a[f] + 8 * r, v);
        }
    // Residual: input + W1 a + b1.
    const float* cur = x + j * P;
    #pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
        const __m256 b = _mm256_loadu_ps(L.b1 + 8 * r);
        #pragma GCC unroll 8
        for (int f = 0; f < F; ++f) acc[f][r] = _mm256_add_ps(_mm256_loadu_ps(cur + f * P + 8 * r), b);
    }
    #pragma GCC unroll 16
    for (int d = 0; d < C; ++d) {
        __m256 w[R];
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r) w[r] = _mm256_loadu_ps(L.w1 + d * P + 8 * r);
        #pragma GCC unroll 8
        for (int f = 0; f < F; ++f) {
            const __m256 ab = _mm256_broadcast_ss(a[f] + d);
            #pragma GCC unroll 8
            for (int r = 0; r < R; ++r) acc[f][r] = _mm256_fmadd_ps(w[r], ab, acc[f][r]);
        }
    }
    #pragma GCC unroll 8
    for (int f = 0; f < F; ++f)
        #pragma GCC unroll 8
        for (int r = 0; r < R; ++r) _mm256_storeu_ps(y + (j + f) * P + 8 * r, acc[f][r]);
}

template <int C, int ACT>
void layer(const FastLayerView& L, const float* x, const float* cond, float* y, float* head, int n) {
    // Frames per pass: 12 accumulators (of 16 vector registers), enough independent FMA chains to hide
    // their latency; the block's rest in passes of 4 and 1.
    constexpr int R = (C + 7) / 8, F = R == 1 ? 8 : 6;
    const __m256 slope = _mm256_set1_ps(L.slope);
    long j = 0;
    for (; j + F <= n; j += F) frames<C, F, ACT>(L, x, cond, y, head, j, slope);
    for (; j + 4 <= n; j += 4) frames<C, 4, ACT>(L, x, cond, y, head, j, slope);
    for (; j < n; ++j) frames<C, 1, ACT>(L, x, cond, y, head, j, slope);
}

template <int C>
void layerFor(const FastLayerView& L, const float* x, const float* cond, float* y, float* head, int n) {
    switch (L.activation) {
        case 0: layer<C, 0>(L, x, cond, y, head, n); break;
        case 1: layer<C, 1>(L, x, cond, y, head, n); break;
        default: layer<C, 2>(L, x, cond, y, head, n); break;
    }
}

template <int C>
void copyFrames(const float* src, long from, float* dst, long to, int n) {
    constexpr int full = C / 8, rest = C % 8;
    alignas(32) static const int kMask[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + 8 - rest));
    for (int j = 0; j < n; ++j, src += from, dst += to) {
        #pragma GCC unroll 2
        for (int v = 0; v < full; ++v) _mm256_storeu_ps(dst + 8 * v, _mm256_loadu_ps(src + 8 * v));
        if constexpr (rest > 0) _mm256_maskstore_ps(dst + 8 * full, mask, _mm256_maskload_ps(src + 8 * full, mask));
    }
}

}  // namespace

void copyFramesAvx2(int channels, const float* src, long from, float* dst, long to, int n) {
    switch (channels) {
        case 2: copyFrames<2>(src, from, dst, to, n); break;
        case 3: copyFrames<3>(src, from, dst, to, n); break;
        case 4: copyFrames<4>(src, from, dst, to, n); break;
        case 6: copyFrames<6>(src, from, dst, to, n); break;
        case 8: copyFrames<8>(src, from, dst, to, n); break;
        case 12: copyFrames<12>(src, from, dst, to, n); break;
        case 16: copyFrames<16>(src, from, dst, to, n); break;
        default: break;
    }
}

void runFastLayerAvx2(int channels, const FastLayerView& L, const float* x, const float* cond, float* y,
                      float* head, int n) {
    switch (channels) {
        case 2: layerFor<2>(L, x, cond, y, head, n); break;
        case 3: layerFor<3>(L, x, cond, y, head, n); break;
        case 4: layerFor<4>(L, x, cond, y, head, n); break;
        case 6: layerFor<6>(L, x, cond, y, head, n); break;
        case 8: layerFor<8>(L, x, cond, y, head, n); break;
        case 12: layerFor<12>(L, x, cond, y, head, n); break;
        case 16: layerFor<16>(L, x, cond, y, head, n); break;
        default: break;
    }
}

}  // namespace nam::wavenet
