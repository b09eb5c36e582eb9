/*
 * Checks the anti-alias cascade in two independent ways: from its designed coefficients and by
 * running sines through it. The sections hold the filter's state, so each run continues from the
 * one before. Further tests cover splitting a signal over several calls and sections that were
 * never designed.
 */
#include "engine/bridge/biquad_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace vesh {
namespace {

// |H(e^jw)| of the cascade, evaluated from the coefficients.
double responseDb(const BiquadSection (&s)[kAntiAliasSections], double hz, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (const auto& q : s) h *= (q.b0 + q.b1 * z1 + q.b2 * z2) / (1.0 + q.a1 * z1 + q.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

// Gain of a steady sine run through the filter sample by sample.
double measuredGainDb(BiquadSection (&s)[kAntiAliasSections], double hz, double rate) {
    const int length = static_cast<int>(rate);  // one second
    std::vector<float> x(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) x[i] = static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
    applyAntiAliasFilter(s, x.data(), length);
    // Amplitude by projection onto the tone over the settled second half.
    std::complex<double> sum = 0.0;
    // A tone of amplitude A times the rotating phasor sums to about A * N / 2 over N samples,
    // hence the factor 2 / N below. Skipping the first half keeps the filter's transient out of
    // the sum.
    for (int i = length / 2; i < length; ++i) sum += static_cast<double>(x[i]) * std::polar(1.0, -2 * std::numbers::pi * hz * i / rate);
    return 20.0 * std::log10(2.0 * std::abs(sum) / (length - length / 2));
}

TEST(AntiAliasFilterTest, CutoffIsThreeDecibelsDown) {
    struct Case {
        double cutoff, rate, effectiveCutoff;
    };
    const Case cases[] = {
        {0.45 * 8000.0, 48000.0, 3600.0},    // amp engine at a low host rate
        {0.45 * 32000.0, 48000.0, 14400.0},
        {0.45 * 22050.0, 44100.0, 9922.5},   // capture model at its own rate
        {30000.0, 48000.0, 0.49 * 48000.0},  // held below Nyquist
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutoff << " Hz at " << c.rate);
        BiquadSection s[kAntiAliasSections];
        designAntiAliasFilter(s, c.cutoff, c.rate);
        // -3.0103 dB is 20 * log10(1 / sqrt(2)), the half-power point. The last case asks for
        // 30000 Hz but must show it at 23520 Hz.
        EXPECT_NEAR(responseDb(s, c.effectiveCutoff, c.rate), -3.0103, 0.1);
        EXPECT_NEAR(responseDb(s, 1.0, c.rate), 0.0, 1e-6);
        // An octave above the cutoff exists only below Nyquist: 7200 Hz at 48000 is checked, while
        // 28800 Hz is not.
        if (2 * c.effectiveCutoff < c.rate / 2) {
            EXPECT_LT(responseDb(s, 2 * c.effectiveCutoff, c.rate), -45.0);
        }
        // This has to come before measuredGainDb, which runs the sections and changes their state.
        for (const auto& q : s) {
            EXPECT_EQ(q.s1, 0.0);
            EXPECT_EQ(q.s2, 0.0);
        }
        // Running the sections reproduces the designed response.
        EXPECT_NEAR(measuredGainDb(s, c.effectiveCutoff, c.rate), -3.0103, 0.1);
    }
}

TEST(AntiAliasFilterTest, PassbandSineIsUnchangedAndStateCarriesAcrossCalls) {
    BiquadSection whole[kAntiAliasSections], split[kAntiAliasSections];
    designAntiAliasFilter(whole, 0.45 * 32000.0, 48000.0);
    designAntiAliasFilter(split, 0.45 * 32000.0, 48000.0);
    std::vector<float> a(4800);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    std::vector<float> b = a;
    applyAntiAliasFilter(whole, a.data(), static_cast<int>(a.size()));
    applyAntiAliasFilter(split, b.data(), 1000);
    applyAntiAliasFilter(split, b.data() + 1000, static_cast<int>(b.size()) - 1000);
    EXPECT_EQ(a, b);
    // The state left by the first run does not matter here, since only the settled second half is
    // measured.
    EXPECT_GT(measuredGainDb(whole, 500.0, 48000.0), -0.01);
}

// Exact equality, with 3.0 among the inputs, also shows that nothing is clipped to full scale.
TEST(AntiAliasFilterTest, FreshSectionIsTheIdentity) {
    BiquadSection s[kAntiAliasSections];
    std::vector<float> x = {1.0f, -0.5f, 0.25f, 3.0f};
    const auto original = x;
    applyAntiAliasFilter(s, x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(x, original);
}

}  // namespace
}  // namespace vesh
