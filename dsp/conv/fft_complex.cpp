/*
 * Sorts the data into bit-reversed order, then merges neighbouring transforms of doubling length
 * until one spans the whole vector. Both directions share these steps; the inverse flips the
 * twiddle angle and scales at the end.
 */
#include "dsp/conv/fft_complex.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "dsp/conv/complex_product.h"

namespace vesh::dsp {

void fftComplex(std::vector<std::complex<double>>& data, bool inverse) {
    const std::size_t n = data.size();
    if (n < 2) return;

    // j counts upwards with its bits mirrored: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7 as i runs 1
    // to 7. Swapping only when i < j exchanges each pair once instead of undoing it.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }

    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double theta = (inverse ? 2.0 : -2.0) * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(theta), std::sin(theta));
        const std::size_t half = len / 2;
        for (std::size_t group = 0; group < n; group += len) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> u = data[group + k];
                const std::complex<double> t = complexProduct(w, data[group + k + half]);
                data[group + k] = u + t;
                data[group + k + half] = u - t;
                w = complexProduct(w, step);
            }
        }
    }

    if (inverse) {
        const double scale = 1.0 / static_cast<double>(n);
        for (auto& v : data) v *= scale;
    }
}

}  // namespace vesh::dsp
