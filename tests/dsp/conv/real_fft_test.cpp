/*
 * Checks the single-precision real FFT, its packed spectrum and the multiply-accumulate kernels
 * that work on that layout. A spectrum of n real samples fits in n floats, and the tests unpack it
 * into n/2 + 1 complex bins to compare it with double-precision references. The backward transform
 * leaves out the 1/n, so a round trip returns n times the input. Sizes the transform cannot handle
 * show up as an empty result from create, which is tested before use.
 */
#include "dsp/conv/real_fft.h"

#include <complex>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/conv/complex_mac.h"
#include "dsp/conv/cpu_support.h"
#include "dsp/conv/real_fft_double.h"
#include "tests/dsp/conv/conv_reference.h"

namespace {

using vesh::dsp::RealFft;
using Spectrum = std::vector<std::complex<double>>;

// The internal layout [DC, Nyquist, re1, im1, ...] read back as bins 0..n/2.
Spectrum unpack(const float* s, int n) {
    Spectrum bins(static_cast<std::size_t>(n / 2 + 1));
    // The DC and Nyquist bins of a real signal have no imaginary part, so the two share the first
    // pair of floats. For n = 128, s[1] is bin 64 and bin 1 starts at s[2].
    bins[0] = {s[0], 0.0};
    bins[static_cast<std::size_t>(n / 2)] = {s[1], 0.0};
    for (int k = 1; k < n / 2; ++k) bins[static_cast<std::size_t>(k)] = {s[2 * k], s[2 * k + 1]};
    return bins;
}

Spectrum realAsComplex(const std::vector<float>& x) {
    Spectrum c(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) c[i] = {x[i], 0.0};
    return c;
}

TEST(RealFft, ForwardMatchesNaiveDftAndTheDoubleFft) {
    for (int n : {128, 1024}) {
        SCOPED_TRACE(n);
        auto fft = RealFft::create(n);
        ASSERT_TRUE(fft);
        const std::vector<float> x = vesh::test::whiteNoise(static_cast<std::size_t>(n), 7u);
        auto spectrum = RealFft::allocate(static_cast<std::size_t>(n));
        fft->forward(x.data(), spectrum.get());
        const Spectrum got = unpack(spectrum.get(), n);

        const Spectrum dft = vesh::test::naiveDft(realAsComplex(x), false);
        vesh::dsp::RealFftDouble radix2;
        ASSERT_TRUE(radix2.prepare(n));
        // Widening float to double is exact, so both transforms see the same samples and the
        // difference is the error of the transform alone.
        const std::vector<double> xd(x.begin(), x.end());
        std::vector<double> re(static_cast<std::size_t>(n / 2 + 1)), im(re.size());
        radix2.forward(xd.data(), re.data(), im.data());
        for (std::size_t k = 0; k < got.size(); ++k) {
            // The bound scales with n, as the bins of noise are sums of n terms: 0.00256 at 128
            // and 0.02048 at 1024.
            ASSERT_LT(std::abs(got[k] - dft[k]), 2e-5 * n) << k;
            ASSERT_LT(std::abs(got[k] - std::complex<double>(re[k], im[k])), 2e-5 * n) << k;
        }
    }
}

TEST(RealFft, BackwardIsUnscaledInverse) {
    for (int n : {128, 1024}) {
        SCOPED_TRACE(n);
        auto fft = RealFft::create(n);
        ASSERT_TRUE(fft);
        const std::vector<float> x = vesh::test::whiteNoise(static_cast<std::size_t>(n), 11u);
        auto buffer = RealFft::allocate(static_cast<std::size_t>(n));
        // In place both ways.
        std::copy(x.begin(), x.end(), buffer.get());
        fft->forward(buffer.get(), buffer.get());
        fft->backward(buffer.get(), buffer.get());
        for (int i = 0; i < n; ++i) ASSERT_NEAR(buffer[static_cast<std::size_t>(i)], n * x[static_cast<std::size_t>(i)], 1e-4 * n) << i;

        // Backward of a given spectrum against the inverse DFT of its
        // Hermitian completion.
        const std::vector<float> s = vesh::test::whiteNoise(static_cast<std::size_t>(n), 13u);
        // The noise serves directly as a packed spectrum here, so its second float is a Nyquist
        // value, not the imaginary part of DC.
        const Spectrum half = unpack(s.data(), n);
        Spectrum full(static_cast<std::size_t>(n));
        for (int k = 0; k <= n / 2; ++k) full[static_cast<std::size_t>(k)] = half[static_cast<std::size_t>(k)];
        for (int k = n / 2 + 1; k < n; ++k) full[static_cast<std::size_t>(k)] = std::conj(half[static_cast<std::size_t>(n - k)]);
        const Spectrum want = vesh::test::naiveDft(full, true);
        auto out = RealFft::allocate(static_cast<std::size_t>(n));
        fft->backward(s.data(), out.get());
        // Neither side is divided by n, so the values compare directly.
        for (int i = 0; i < n; ++i) ASSERT_NEAR(out[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)].real(), 2e-5 * n) << i;
    }
}

TEST(RealFft, MultiplyAccumulateIsBinProductAndKernelsAgree) {
    for (int n : {128, 1024}) {
        SCOPED_TRACE(n);
        auto fft = RealFft::create(n);
        ASSERT_TRUE(fft);
        const auto a = vesh::test::whiteNoise(static_cast<std::size_t>(n), 1u);
        const auto b = vesh::test::whiteNoise(static_cast<std::size_t>(n), 2u);
        const auto start = vesh::test::whiteNoise(static_cast<std::size_t>(n), 3u);
        const Spectrum ba = unpack(a.data(), n), bb = unpack(b.data(), n), b0 = unpack(start.data(), n);

        // The accumulators start from the same noise instead of zero, so a kernel that overwrote
        // its target instead of adding to it would fail.
        std::vector<float> viaClass = start, baseline = start, avx2 = start;
        fft->multiplyAccumulate(a.data(), b.data(), viaClass.data(), 1.0f);
        vesh::dsp::complexMacBaseline(a.data(), b.data(), baseline.data(), n, 1.0f);
        const Spectrum got = unpack(viaClass.data(), n);
        // The first pair must multiply as two separate reals. DC 2 and Nyquist 3 times 5 and 7
        // give 10 and 21; an ordinary complex product would give -11 and 29.
        for (std::size_t k = 0; k < got.size(); ++k) ASSERT_LT(std::abs(got[k] - (b0[k] + ba[k] * bb[k])), 1e-5) << k;

        // The check through the class comes before this skip because it does not call the AVX2
        // kernel by name.
        if (!vesh::dsp::cpuSupportsFastConvolver()) GTEST_SKIP() << "CPU without AVX2/FMA: the AVX2 kernel cannot run";
        vesh::dsp::complexMacAvx2(a.data(), b.data(), avx2.data(), n, 1.0f);
        for (int i = 0; i < n; ++i) ASSERT_NEAR(avx2[static_cast<std::size_t>(i)], baseline[static_cast<std::size_t>(i)], 1e-6) << i;
        // Scaling, and lengths that leave a scalar rest.
        for (int len : {2, 6, 10, 18}) {
            // Lengths count floats, not bins, and none here is a multiple of the eight floats in
            // an AVX register: 10 is 8 + 2. The comparison covers all n floats, so a kernel that
            // alone wrote past len would show up too.
            std::vector<float> s1 = start, s2 = start;
            vesh::dsp::complexMacBaseline(a.data(), b.data(), s1.data(), len, 0.5f);
            vesh::dsp::complexMacAvx2(a.data(), b.data(), s2.data(), len, 0.5f);
            for (int i = 0; i < n; ++i) ASSERT_NEAR(s1[static_cast<std::size_t>(i)], s2[static_cast<std::size_t>(i)], 1e-6) << len << " " << i;
        }
    }
}

TEST(RealFft, BuffersAreAlignedAndZero) {
    // 1000 floats are 4000 bytes, which is not a multiple of 64, so the alignment must not depend
    // on a size that fills whole blocks.
    auto buffer = RealFft::allocate(1000);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.get()) % 64, 0u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(buffer[static_cast<std::size_t>(i)], 0.0f);
}

TEST(RealFft, RefusesOddOrTinySizes) {
    EXPECT_FALSE(RealFft::create(0));
    EXPECT_FALSE(RealFft::create(127));
    EXPECT_FALSE(RealFft::create(-2));
}

}  // namespace
