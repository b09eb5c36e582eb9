/*
 * Checks the in-place complex FFT against a direct DFT on random double-precision signals. The
 * reference carries no scale factor either way, so the comparison applies the inverse's 1/n to it.
 */
#include "dsp/conv/fft_complex.h"

#include <complex>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/conv/conv_reference.h"

namespace {

using Spectrum = std::vector<std::complex<double>>;

// A fixed seed gives the same signal on every run, and the braces draw the real part before the
// imaginary one.
Spectrum randomSignal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Spectrum x(n);
    for (auto& v : x) v = {dist(rng), dist(rng)};
    return x;
}

TEST(FftComplex, MatchesNaiveDftBothWaysAndInverseDividesByLength) {
    for (std::size_t n : {2u, 4u, 8u, 64u, 128u, 1024u}) {
        SCOPED_TRACE(n);
        const Spectrum x = randomSignal(n, static_cast<unsigned>(n));
        for (bool inverse : {false, true}) {
            Spectrum got = x;
            vesh::dsp::fftComplex(got, inverse);
            const Spectrum want = vesh::test::naiveDft(x, inverse);
            const double scale = inverse ? 1.0 / static_cast<double>(n) : 1.0;
            // The tolerance grows with the number of terms in a bin: about 1e-7 at n = 1024.
            for (std::size_t k = 0; k < n; ++k) ASSERT_LT(std::abs(got[k] - want[k] * scale), 1e-10 * static_cast<double>(n)) << k;
        }
        Spectrum round = x;
        vesh::dsp::fftComplex(round, false);
        vesh::dsp::fftComplex(round, true);
        for (std::size_t k = 0; k < n; ++k) ASSERT_LT(std::abs(round[k] - x[k]), 1e-12) << k;
    }
}

// A one-point DFT is the identity and 1/1 changes nothing, so even the inverse must return the
// exact value.
TEST(FftComplex, LeavesLengthsBelowTwoAlone) {
    Spectrum one{{0.5, -0.25}};
    vesh::dsp::fftComplex(one, true);
    EXPECT_EQ(one[0], std::complex<double>(0.5, -0.25));
    Spectrum none;
    vesh::dsp::fftComplex(none, false);
    EXPECT_TRUE(none.empty());
}

}  // namespace
