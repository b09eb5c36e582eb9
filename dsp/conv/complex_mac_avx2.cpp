#include "dsp/conv/complex_mac.h"

#include <immintrin.h>

// Only intrinsics and plain loops here: an inline library template
// instantiated in this AVX2 file could be the copy the linker keeps for
// baseline callers too.

namespace vesh::dsp {

void complexMacAvx2(const float* a, const float* b, float* ab, int n, float scaling) {
    if (n < 2) return;
    // The DC/Nyquist pair is purely real: compute it first and write it back
    // after the vector loop, which treats floats 0 and 1 as a complex bin.
    const float dc = ab[0] + a[0] * b[0] * scaling;
    const float nyquist = ab[1] + a[1] * b[1] * scaling;
    const __m256 scale = _mm256_set1_ps(scaling);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 va = _mm256_loadu_ps(a + i);
        const __m256 vb = _mm256_loadu_ps(b + i);
        const __m256 aRe = _mm256_moveldup_ps(va);
        const __m256 aIm = _mm256_movehdup_ps(va);
        const __m256 bSwapped = _mm256_permute_ps(vb, 0xB1);
        // (ar*br - ai*bi, ar*bi + ai*br) per bin.
        const __m256 product = _mm256_fmaddsub_ps(aRe, vb, _mm256_mul_ps(aIm, bSwapped));
        _mm256_storeu_ps(ab + i, _mm256_fmadd_ps(product, scale, _mm256_loadu_ps(ab + i)));
    }
    for (; i + 1 < n; i += 2) {
        const float re = a[i] * b[i] - a[i + 1] * b[i + 1];
        const float im = a[i] * b[i + 1] + a[i + 1] * b[i];
        ab[i] += re * scaling;
        ab[i + 1] += im * scaling;
    }
    ab[0] = dc;
    ab[1] = nyquist;
}

}  // namespace vesh::dsp
