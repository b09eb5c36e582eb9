#pragma once

// Eight-lane tanh for the *_avx2.cpp files only. Everything here has internal linkage, so no baseline
// translation unit can ever end up calling a copy compiled with AVX2.
#include <immintrin.h>

namespace nam::simd {

// tanh x = x P(x^2) / Q(x^2) for |x| <= 9 (x is clamped there, where tanh is 1 in float), P and Q of
// degree 4 (coefficients from the highest power down): a minimax fit of absolute error 1.9e-8 in exact
// arithmetic; in float the error stays below 3.5e-7 (a test checks every float up to 9.5).
static constexpr float kTanhLimit = 9.0f;
static constexpr float kTanhP[5] = {1.31841333677233643e-08f, 2.04717655033143601e-05f, 3.48657803997818809e-03f,
                                    1.33731945149505561e-01f, 9.99999906373680545e-01f};
static constexpr float kTanhQ[5] = {7.70262640089119639e-07f, 3.27137899690507786e-04f, 2.58419647128056651e-02f,
                                    4.67064913834913174e-01f, 1.0f};

// x P(x^2) and Q(x^2).
static inline __attribute__((always_inline)) void tanhTerms8(__m256 x, __m256* num, __m256* den) {
    const __m256 limit = _mm256_set1_ps(kTanhLimit);
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_sub_ps(_mm256_setzero_ps(), limit)), limit);
    const __m256 u = _mm256_mul_ps(x, x);
    __m256 p = _mm256_set1_ps(kTanhP[0]), q = _mm256_set1_ps(kTanhQ[0]);
    #pragma GCC unroll 4
    for (int i = 1; i < 5; ++i) {
        p = _mm256_fmadd_ps(p, u, _mm256_set1_ps(kTanhP[i]));
        q = _mm256_fmadd_ps(q, u, _mm256_set1_ps(kTanhQ[i]));
    }
    *num = _mm256_mul_ps(x, p);
    *den = q;
}

// One division: on a stream of activations the divider runs beside the FMA units.
static inline __attribute__((always_inline)) __m256 tanh8(__m256 x) {
    __m256 num, den;
    tanhTerms8(x, &num, &den);
    return _mm256_div_ps(num, den);
}

// A reciprocal estimate and one Newton step in place of the division, within the same bound: for the
// layer kernels, which compute a pass's activations back to back between their FMA loops.
static inline __attribute__((always_inline)) __m256 tanh8Fast(__m256 x) {
    __m256 num, den;
    tanhTerms8(x, &num, &den);
    const __m256 r = _mm256_rcp_ps(den);
    const __m256 e = _mm256_fnmadd_ps(den, r, _mm256_set1_ps(1.0f));
    return _mm256_mul_ps(num, _mm256_fmadd_ps(r, e, r));
}

}  // namespace nam::simd
