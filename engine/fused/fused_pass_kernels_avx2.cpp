// Input projection and head of the fused network's block pass. Like the
// layer kernels, this file calls only intrinsics and its own functions.

#include <immintrin.h>

#include "engine/fused/fused_pass_kernels.h"

namespace vesh {

namespace {

// Ramp is a template argument so that the steady case carries no ramp arithmetic in its loop.
// Every group loads and stores eight samples, so the input and each row need room for 8 * groups
// floats.
template <int C, bool Ramp>
void projection(const FusedPass& pass, const float* audioWeights, const float* terms, const float* termDeltas,
                int groups) {
    const int S = pass.stride;
    // Lanes count from 1, so the first sample is already one step along the ramp: with rampStep
    // 1/64, sample 0 gets 1/64 and sample 63 gets exactly 1.
    const __m256 lanes = _mm256_setr_ps(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f);
    const __m256 step = _mm256_set1_ps(pass.rampStep);
    for (int g = 0; g < groups; ++g) {
        const int s0 = 8 * g;
        const __m256 x = _mm256_loadu_ps(pass.input + s0);
        __m256 r = _mm256_setzero_ps();
        if constexpr (Ramp) r = _mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(static_cast<float>(s0)), lanes), step);
        for (int c = 0; c < C; ++c) {
            __m256 t = _mm256_broadcast_ss(terms + c);
            if constexpr (Ramp) t = _mm256_fmadd_ps(_mm256_broadcast_ss(termDeltas + c), r, t);
            _mm256_storeu_ps(pass.residual + c * S + s0, _mm256_fmadd_ps(_mm256_broadcast_ss(audioWeights + c), x, t));
            _mm256_storeu_ps(pass.headSum + c * S + s0, _mm256_setzero_ps());
        }
    }
}

}  // namespace

template <int C>
void runInputProjection(const FusedPass& pass, const float* audioWeights, const float* terms, const float* termDeltas,
                        int groups) {
    if (pass.ramp)
        projection<C, true>(pass, audioWeights, terms, termDeltas, groups);
    else
        projection<C, false>(pass, audioWeights, terms, termDeltas, groups);
}

template <int C>
void runHead(const float* history, int ringSize, int stride, int startPosition,
             const float (*weights)[kFusedRowPad<C>], float bias, float scale, float* out, int groups) {
    // Works as a modulo only when ringSize is a power of two.
    const int mask = ringSize - 1;
    const float* tap[kFusedHeadTaps];
    // Only the start of each tap is wrapped: with ringSize 1024 and startPosition 3, tap 0 starts
    // at (3 - 15) & 1023 = 1012. The loads then run on for 8 * groups samples, so each row must
    // hold valid samples past the ring's end.
    for (int j = 0; j < kFusedHeadTaps; ++j)
        tap[j] = history + ((startPosition + j - (kFusedHeadTaps - 1)) & mask);
    const __m256 scaleV = _mm256_set1_ps(scale);
    for (int g = 0; g < groups; ++g) {
        const int s0 = 8 * g;
        // Four accumulators, tap j into A[j mod 4], keep the FMA chains short.
        __m256 a[4] = {_mm256_set1_ps(bias), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
        for (int j = 0; j < kFusedHeadTaps; ++j)
            for (int c = 0; c < C; ++c)
                a[j & 3] = _mm256_fmadd_ps(_mm256_broadcast_ss(&weights[j][c]),
                                           _mm256_loadu_ps(tap[j] + static_cast<long>(c) * stride + s0), a[j & 3]);
        // The bias was seeded into a[0] alone, so it enters the sum once and is scaled along with
        // the taps.
        const __m256 sum = _mm256_add_ps(_mm256_add_ps(a[3], a[2]), _mm256_add_ps(a[1], a[0]));
        _mm256_storeu_ps(out + s0, _mm256_mul_ps(sum, scaleV));
    }
}

// The header declares these instantiations extern, so other sources link against them; another
// channel count needs a line in both places.
template void runInputProjection<3>(const FusedPass&, const float*, const float*, const float*, int);
template void runInputProjection<8>(const FusedPass&, const float*, const float*, const float*, int);
template void runHead<3>(const float*, int, int, int, const float (*)[kFusedRowPad<3>], float, float, float*, int);
template void runHead<8>(const float*, int, int, int, const float (*)[kFusedRowPad<8>], float, float, float*, int);

}  // namespace vesh
