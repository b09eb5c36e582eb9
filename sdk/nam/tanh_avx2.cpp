#include "sdk/nam/tanh_avx2.h"

// Intrinsics only (see dense_kernel_avx2.cpp).

namespace nam::activations::detail {

void tanhAvx2(float* data, long size) {
    long i = 0;
    for (; i + 8 <= size; i += 8) _mm256_storeu_ps(data + i, simd::tanh8(_mm256_loadu_ps(data + i)));
    if (i < size) {
        alignas(32) float tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const long rest = size - i;
        for (long k = 0; k < rest; ++k) tail[k] = data[i + k];
        _mm256_store_ps(tail, simd::tanh8(_mm256_load_ps(tail)));
        for (long k = 0; k < rest; ++k) data[i + k] = tail[k];
    }
}

}  // namespace nam::activations::detail
