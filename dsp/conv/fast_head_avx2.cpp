/*
 * Computes the 64-tap direct sum eight outputs at a time, then the remaining c % 8 outputs singly.
 * Both loops use fused steps in the same tap order, so an output does not depend on which loop
 * produced it.
 */
#include <immintrin.h>

// Only intrinsics here (see complex_mac_avx2.cpp).

namespace vesh::dsp::cab_detail {

void fastHeadAvx2(const float* taps, const float* window, float* out, int c) {
    constexpr int kTaps = 64;
    int i = 0;
    for (; i + 8 <= c; i += 8) {
        __m256 acc = _mm256_setzero_ps();
        // The oldest load, at i = 0 and k = 63, starts exactly at window[0].
        const float* newest = window + (kTaps - 1) + i;
        for (int k = 0; k < kTaps; ++k) {
            acc = _mm256_fmadd_ps(_mm256_set1_ps(taps[k]), _mm256_loadu_ps(newest - k), acc);
        }
        _mm256_storeu_ps(out + i, acc);
    }
    for (; i < c; ++i) {
        __m128 acc = _mm_setzero_ps();
        const float* newest = window + (kTaps - 1) + i;
        for (int k = 0; k < kTaps; ++k) acc = _mm_fmadd_ss(_mm_set_ss(taps[k]), _mm_set_ss(newest[-k]), acc);
        out[i] = _mm_cvtss_f32(acc);
    }
}

}  // namespace vesh::dsp::cab_detail
