/*
 * Checks the reverb's filter designs and the sections that run them. The design tests judge
 * coefficients by evaluating the transfer function at chosen frequencies or by comparing two
 * designs. The section tests feed samples through and read coefficients back, because a ramp
 * advances by one step per process() call. The eight-lane bank is held against eight single
 * sections given the same coefficients, then ramped to a common target.
 */
#include <cmath>
#include <complex>

#include <gtest/gtest.h>

#include "dsp/reverb/reverb_biquad.h"
#include "dsp/reverb/reverb_designs.h"

namespace {

using vesh::dsp::BiquadCoeffs;

constexpr double kPi = 3.14159265358979323846;

// |H(e^jw)| evaluated directly from the coefficients.
double magnitude(const BiquadCoeffs& c, double freq, double fs) {
    // One sample of delay on the unit circle. At 0 Hz it is 1 and at fs / 2 it is -1, so both band
    // edges reduce to plain sums of coefficients.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * freq / fs);
    const std::complex<double> z2 = z1 * z1;
    // The constant 1 in the denominator means the coefficients must already be normalised by their
    // leading feedback term.
    return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

double db(double x) { return 20.0 * std::log10(x); }

TEST(ReverbDesigns, ShelvesReachTheirGainAtTheBandEdges) {
    constexpr double fs = 48000;
    struct Case {
        const char* name;
        BiquadCoeffs c;
        double lowDb, highDb;
    };
    const Case cases[] = {
        {"low shelf +6", vesh::dsp::designLowShelf(300, 6, fs), 6, 0},
        {"low shelf -9", vesh::dsp::designLowShelf(300, -9, fs), -9, 0},
        {"high shelf +4", vesh::dsp::designHighShelf(4500, 4, fs), 0, 4},
        {"high shelf -12", vesh::dsp::designHighShelf(4500, -12, fs), 0, -12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0 Hz and fs / 2 are where a shelf reaches its plateau, so the gain can be held to 1e-9
        // dB there whatever the corner frequency.
        EXPECT_NEAR(db(magnitude(c.c, 0.0, fs)), c.lowDb, 1e-9);
        EXPECT_NEAR(db(magnitude(c.c, fs / 2, fs)), c.highDb, 1e-9);
    }
}

TEST(ReverbDesigns, ZeroDecibelShelfIsTheIdentity) {
    for (const auto& c : {vesh::dsp::designLowShelf(300, 0, 48000), vesh::dsp::designHighShelf(4500, 0, 24000)}) {
        // With equal numerator and denominator the poles and zeros cancel, which leaves a gain of
        // 1 at every frequency.
        EXPECT_NEAR(c.b0, 1.0, 1e-15);
        EXPECT_NEAR(c.b1, c.a1, 1e-15);
        EXPECT_NEAR(c.b2, c.a2, 1e-15);
        vesh::dsp::ReverbBiquad f;
        f.setCoeffs(c);
        for (int n = 0; n < 64; ++n) {
            // The extra impulse at n = 3 makes a jump that a smooth sine alone would not give.
            const double x = std::sin(0.37 * n) + (n == 3 ? 1.0 : 0.0);
            EXPECT_NEAR(f.process(x), x, 1e-12);
        }
    }
}

TEST(ReverbDesigns, FrequencyIsClampedToTheUsableBand) {
    constexpr double fs = 44100;
    struct Case {
        const char* name;
        BiquadCoeffs over, edge;
    };
    // The upper edge is 0.49 * 44100 = 21609 Hz and the lower edge is 1 Hz. Each row pairs a
    // frequency outside that band with the edge it must land on.
    const Case cases[] = {
        {"low-pass", vesh::dsp::designLowPass(40000, vesh::dsp::kReverbQ, fs),
         vesh::dsp::designLowPass(0.49 * fs, vesh::dsp::kReverbQ, fs)},
        {"high-pass", vesh::dsp::designHighPass(1e9, vesh::dsp::kReverbQ, fs),
         vesh::dsp::designHighPass(0.49 * fs, vesh::dsp::kReverbQ, fs)},
        {"high shelf", vesh::dsp::designHighShelf(30000, 5, fs), vesh::dsp::designHighShelf(0.49 * fs, 5, fs)},
        {"low shelf below 1 Hz", vesh::dsp::designLowShelf(0.01, 5, fs), vesh::dsp::designLowShelf(1, 5, fs)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact equality is fair here: once clamped, both calls run the same arithmetic on the
        // same frequency.
        EXPECT_EQ(c.over.b0, c.edge.b0);
        EXPECT_EQ(c.over.b1, c.edge.b1);
        EXPECT_EQ(c.over.b2, c.edge.b2);
        EXPECT_EQ(c.over.a1, c.edge.a1);
        EXPECT_EQ(c.over.a2, c.edge.a2);
    }
}

TEST(ReverbDesigns, PassFiltersAreButterworth) {
    constexpr double fs = 48000;
    const BiquadCoeffs lp = vesh::dsp::designLowPass(4600, vesh::dsp::kReverbQ, fs);
    const BiquadCoeffs hp = vesh::dsp::designHighPass(250, vesh::dsp::kReverbQ, fs);
    EXPECT_NEAR(magnitude(lp, 0, fs), 1.0, 1e-12);
    // -3.0103 dB is 20 * log10(1 / sqrt(2)), the half-power point a Butterworth response has at
    // its corner.
    EXPECT_NEAR(db(magnitude(lp, 4600, fs)), -3.0103, 1e-3);
    EXPECT_NEAR(magnitude(hp, fs / 2, fs), 1.0, 1e-12);
    EXPECT_NEAR(db(magnitude(hp, 250, fs)), -3.0103, 1e-3);
}

TEST(ReverbSections, RampedSectionMovesLinearlyThenHolds) {
    vesh::dsp::RampedBiquad f;
    const BiquadCoeffs target{0.5, 0.25, -0.125, -0.5, 0.25};
    f.setRamped(target, 4);
    for (int n = 1; n <= 6; ++n) {
        f.process(0.0);
        // The ramp starts from the identity. After one call t is 0.25 and b0 is 0.875; from the
        // fourth call on t stays 1, so calls 5 and 6 check that b0 holds at 0.5.
        const double t = std::min(n, 4) / 4.0;
        EXPECT_NEAR(f.f.b0, 1.0 + (0.5 - 1.0) * t, 1e-15);
        EXPECT_NEAR(f.f.a1, -0.5 * t, 1e-15);
        EXPECT_NEAR(f.f.a2, 0.25 * t, 1e-15);
    }
    f.setNow(BiquadCoeffs{});
    EXPECT_EQ(f.steps, 0);
    EXPECT_EQ(f.f.b0, 1.0);
}

TEST(ReverbSections, BankLanesMatchSingleSections) {
    vesh::dsp::BiquadBank8 bank;
    vesh::dsp::ReverbBiquad single[8];
    for (int i = 0; i < 8; ++i) {
        // Lanes run from 1000 Hz at 0 dB to 4500 Hz at -14 dB, so a mixed-up lane would show in
        // the output.
        const BiquadCoeffs c = vesh::dsp::designHighShelf(1000 + 500 * i, -2.0 * i, 48000);
        bank.setLaneNow(i, c);
        single[i].setCoeffs(c);
    }
    for (int n = 0; n < 100; ++n) {
        double x[8];
        for (int i = 0; i < 8; ++i) x[i] = std::sin(0.1 * n * (i + 1)) + (n == 0 ? 1.0 : 0.0);
        double expected[8];
        // The single sections must run first, since the bank overwrites x with its output.
        for (int i = 0; i < 8; ++i) expected[i] = single[i].process(x[i]);
        bank.process(x);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(x[i], expected[i], 1e-14);
    }

    // A ramp lands every lane exactly on its target and clears the steps.
    const BiquadCoeffs target = vesh::dsp::designLowShelf(300, -3, 48000);
    // Lane targets are set first with the same length that startRamp() then gets; the 32 process()
    // calls below use up the ramp.
    for (int i = 0; i < 8; ++i) bank.setLaneRamped(i, target, 32);
    bank.startRamp(32);
    double x[8] = {};
    for (int n = 0; n < 32; ++n) bank.process(x);
    EXPECT_EQ(bank.steps, 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(bank.b0[i], target.b0, 1e-12);
        EXPECT_NEAR(bank.a2[i], target.a2, 1e-12);
        EXPECT_EQ(bank.db0[i], 0.0);
    }
}

}  // namespace
