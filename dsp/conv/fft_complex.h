#pragma once

#include <complex>
#include <vector>

namespace vesh::dsp {

// In-place iterative radix-2 FFT of a power-of-two length. The forward
// transform is unscaled; the inverse divides by the length, so
// inverse(forward(x)) = x. Twiddles are a running product, no table, so the
// call allocates nothing and fits audio-thread use on a prepared vector.
void fftComplex(std::vector<std::complex<double>>& data, bool inverse);

}  // namespace vesh::dsp
