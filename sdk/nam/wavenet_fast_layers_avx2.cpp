// Only intrinsics and file-local code here (see dense_kernel_avx2.cpp).
#include "sdk/nam/wavenet_layer_simd.h"

namespace nam::wavenet {

namespace {

template <int C>
void copyFrames(const float* src, long from, float* dst, long to, int n) {
    constexpr int full = C / 8, rest = C % 8;
    alignas(32) static const int kMask[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + 8 - rest));
    for (int j = 0; j < n; ++j, src += from, dst += to) {
        #pragma GCC unroll 3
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
        case 24: copyFrames<24>(src, from, dst, to, n); break;
        default: break;
    }
}

void runFastLayerAvx2(int channels, const FastLayerView& L, const float* x, const float* cond, float* y,
                      float* head, int n) {
    using simd::V8;
    switch (channels) {
        case 2: simd::layerOf<V8, 2>(L, x, cond, y, head, n); break;
        case 3: simd::layerOf<V8, 3>(L, x, cond, y, head, n); break;
        case 4: simd::layerOf<V8, 4>(L, x, cond, y, head, n); break;
        case 6: simd::layerOf<V8, 6>(L, x, cond, y, head, n); break;
        case 8: simd::layerOf<V8, 8>(L, x, cond, y, head, n); break;
        case 12: simd::layerOf<V8, 12>(L, x, cond, y, head, n); break;
        case 16: simd::layerOf<V8, 16>(L, x, cond, y, head, n); break;
        case 24: simd::layerOf<V8, 24>(L, x, cond, y, head, n); break;
        default: break;
    }
}

}  // namespace nam::wavenet
