#pragma once

// Sixteen-lane tanh for the *_avx512.cpp files only (internal linkage, as tanh_avx2.h): the fit of
// nam::simd::tanh8 on zmm registers, with the same error bound.
#include <immintrin.h>

#include "sdk/nam/tanh_avx2.h"

namespace nam::simd {

static inline __attribute__((always_inline)) void tanhTerms16(__m512 x, __m512* num, __m512* den) {
    const __m512 limit = _mm512_set1_ps(kTanhLimit);
    x = _mm512_min_ps(_mm512_max_ps(x, _mm512_sub_ps(_mm512_setzero_ps(), limit)), limit);
    const __m512 u = _mm512_mul_ps(x, x);
    __m512 p = _mm512_set1_ps(kTanhP[0]), q = _mm512_set1_ps(kTanhQ[0]);
    #pragma GCC unroll 4
    for (int i = 1; i < 5; ++i) {
        p = _mm512_fmadd_ps(p, u, _mm512_set1_ps(kTanhP[i]));
        q = _mm512_fmadd_ps(q, u, _mm512_set1_ps(kTanhQ[i]));
    }
    *num = _mm512_mul_ps(x, p);
    *den = q;
}

static inline __attribute__((always_inline)) __m512 tanh16(__m512 x) {
    __m512 num, den;
    tanhTerms16(x, &num, &den);
    return _mm512_div_ps(num, den);
}

// A 14-bit reciprocal estimate and one Newton step in place of the division (as tanh8Fast).
static inline __attribute__((always_inline)) __m512 tanh16Fast(__m512 x) {
    __m512 num, den;
    tanhTerms16(x, &num, &den);
    const __m512 r = _mm512_rcp14_ps(den);
    const __m512 e = _mm512_fnmadd_ps(den, r, _mm512_set1_ps(1.0f));
    return _mm512_mul_ps(num, _mm512_fmadd_ps(r, e, r));
}

}  // namespace nam::simd
