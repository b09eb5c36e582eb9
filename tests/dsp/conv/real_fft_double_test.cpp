/*
 * Checks the double-precision real FFT against direct sums, a round trip and a closed form. A
 * signal of n samples becomes n/2 + 1 bins in separate real and imaginary arrays, and the inverse
 * takes the same arrays and includes the 1/n. Each transform needs a successful prepare for its
 * size first, hence the fatal assertions on it.
 */
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/conv/real_fft_double.h"
#include "tests/dsp/conv/conv_reference.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Repeatable noise in [-1, 1): the unsigned product wraps modulo 2^32, the shift leaves 24 bits (0
// to 16777215), and dividing by 2^23 gives 0 up to just under 2 before the 1 is taken off.
std::vector<double> signal(int n) {
    std::vector<double> x(static_cast<std::size_t>(n));
    std::uint32_t s = 12345;
    for (double& v : x) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    }
    return x;
}

TEST(RealFftDouble, ForwardMatchesTheDirectDft) {
    for (int n : {4, 8, 64, 512}) {
        SCOPED_TRACE(n);
        vesh::dsp::RealFftDouble fft;
        ASSERT_TRUE(fft.prepare(n));
        const std::vector<double> x = signal(n);
        std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
        fft.forward(x.data(), re.data(), im.data());
        for (int k = 0; k <= n / 2; ++k) {
            double dr = 0.0, di = 0.0;
            for (int t = 0; t < n; ++t) {
                dr += x[t] * std::cos(2.0 * kPi * k * t / n);
                // Subtracting the sine sum fixes the sign convention: the forward transform uses
                // e^{-2 pi i k t / n}.
                di -= x[t] * std::sin(2.0 * kPi * k * t / n);
            }
            EXPECT_NEAR(re[k], dr, 1e-9 * n) << k;
            EXPECT_NEAR(im[k], di, 1e-9 * n) << k;
        }
    }
}

TEST(RealFftDouble, InverseUndoesForwardAtTheShifterSizes) {
    for (int n : {2048, 4096, 8192}) {
        SCOPED_TRACE(n);
        vesh::dsp::RealFftDouble fft;
        ASSERT_TRUE(fft.prepare(n));
        const std::vector<double> x = signal(n);
        std::vector<double> re(n / 2 + 1), im(n / 2 + 1), y(n);
        fft.forward(x.data(), re.data(), im.data());
        fft.inverse(re.data(), im.data(), y.data());
        for (int t = 0; t < n; ++t) ASSERT_NEAR(y[t], x[t], 1e-12) << t;
    }
}

TEST(RealFftDouble, InverseOfOneBinIsACosineScaledByOneOverN) {
    constexpr int n = 64;
    vesh::dsp::RealFftDouble fft;
    ASSERT_TRUE(fft.prepare(n));
    std::vector<double> re(n / 2 + 1, 0.0), im(n / 2 + 1, 0.0), y(n);
    // At t = 0 these two values give 2/64 * 1 = 0.03125.
    re[5] = 1.0;
    im[5] = 0.5;
    fft.inverse(re.data(), im.data(), y.data());
    for (int t = 0; t < n; ++t) {
        // Bins k and N - k together: (2/N) Re((1 + 0.5i) e^{2 pi i 5 t / N}).
        const double w = 2.0 * kPi * 5 * t / n;
        EXPECT_NEAR(y[t], 2.0 / n * (std::cos(w) - 0.5 * std::sin(w)), 1e-14);
    }
}

// The convolvers and the IR tools multiply spectra and transform back: the
// inverse must be the inverse DFT of the Hermitian completion, over 1/N.
TEST(RealFftDouble, InverseMatchesTheInverseDftOfAnySpectrum) {
    for (int n : {4, 8, 128, 1024}) {
        SCOPED_TRACE(n);
        vesh::dsp::RealFftDouble fft;
        ASSERT_TRUE(fft.prepare(n));
        // n + 2 values split into two arrays of n/2 + 1: for n = 8, s[0..4] become the real parts
        // and s[5..9] the imaginary ones. That leaves non-zero imaginary parts at both end bins,
        // which the inverse has to ignore.
        const std::vector<double> s = signal(n + 2);
        std::vector<double> re(s.begin(), s.begin() + n / 2 + 1), im(s.begin() + n / 2 + 1, s.end());
        std::vector<std::complex<double>> full(static_cast<std::size_t>(n));
        for (int k = 0; k <= n / 2; ++k) {
            const bool real = k == 0 || k == n / 2;  // their imaginary parts are ignored
            full[static_cast<std::size_t>(k)] = {re[k], real ? 0.0 : im[k]};
        }
        // The upper bins mirror the lower ones: for n = 8, bin 5 is the conjugate of bin 3. This
        // makes the reference output real.
        for (int k = n / 2 + 1; k < n; ++k) full[static_cast<std::size_t>(k)] = std::conj(full[static_cast<std::size_t>(n - k)]);
        const auto want = vesh::test::naiveDft(full, true);
        std::vector<double> y(static_cast<std::size_t>(n));
        fft.inverse(re.data(), im.data(), y.data());
        for (int t = 0; t < n; ++t) ASSERT_NEAR(y[t], want[static_cast<std::size_t>(t)].real() / n, 1e-12) << t;
    }
}

// 2 is refused as well, and after nothing but failed calls the size stays 0.
TEST(RealFftDouble, RejectsSizesThatAreNotPowersOfTwo) {
    vesh::dsp::RealFftDouble fft;
    for (int n : {0, 2, 3, 1000, -8}) EXPECT_FALSE(fft.prepare(n)) << n;
    EXPECT_EQ(fft.size(), 0);
}

}  // namespace
