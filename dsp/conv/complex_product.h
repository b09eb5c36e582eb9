#pragma once

#include <complex>

namespace vesh::dsp {

// a * b by the textbook formula. std::complex's operator* goes through a
// library call that repairs inf/NaN results (C99 Annex G), several times
// slower in the FFT loops; for finite operands the result is the same.
inline std::complex<double> complexProduct(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace vesh::dsp
