// Only intrinsics and file-local code here (see dense_kernel_avx2.cpp). Eight channels and fewer run on
// 8-lane vectors, which here have 32 registers for more frames per pass; wider layers on 16 lanes.
// GCC 12 warns of the undefined pass-through operand inside _mm512_max_ps and _mm512_min_ps.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "sdk/nam/wavenet_layer_simd.h"

namespace nam::wavenet {

void runFastLayerAvx512(int channels, const FastLayerView& L, const float* x, const float* cond, float* y,
                        float* head, int n) {
    using simd::V8;
    using simd::V16;
    switch (channels) {
        case 2: simd::layerOf<V8, 2>(L, x, cond, y, head, n); break;
        case 3: simd::layerOf<V8, 3>(L, x, cond, y, head, n); break;
        case 4: simd::layerOf<V8, 4>(L, x, cond, y, head, n); break;
        case 6: simd::layerOf<V8, 6>(L, x, cond, y, head, n); break;
        case 8: simd::layerOf<V8, 8>(L, x, cond, y, head, n); break;
        case 12: simd::layerOf<V16, 12>(L, x, cond, y, head, n); break;
        case 16: simd::layerOf<V16, 16>(L, x, cond, y, head, n); break;
        case 24: simd::layerOf<V16, 24>(L, x, cond, y, head, n); break;
        default: break;
    }
}

}  // namespace nam::wavenet
