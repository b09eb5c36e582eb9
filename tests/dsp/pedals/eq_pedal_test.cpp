/*
 * Tests the eight-band equaliser at three levels: the filter coefficients of a band, the response
 * of the whole pedal measured from its impulse response, and the table that describes its 48
 * parameters. Each band takes six consecutive indices, and setting one of them redesigns that band
 * alone. Since parameters travel as normalised floats, the helpers convert in both directions and
 * the expected responses are computed from the value the float really holds. Filter state lives in
 * the bands, so a copied pedal can be measured without disturbing the original.
 */
#include "dsp/pedals/eq_pedal.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/pedals/eq_param_table.h"
#include "dsp/pedals/pedal_effect.h"
#include "tests/support/alloc_counter.h"

namespace {

using vesh::dsp::detail::EqBand;
using vesh::dsp::detail::EqPedal;
using Eq = EqPedal<8>;
namespace d = vesh::dsp::detail;

constexpr double kRate = 48000.0;

// Normalised values for a wanted quantity, and the quantity the float value
// really stands for (the parameters travel as float).
float freqValue(double hz) { return static_cast<float>(std::log(hz / 20.0) / std::log(1000.0)); }
// Equal knob steps are equal frequency ratios: 0 is 20 Hz, 0.5 about 632 Hz and 1 is 20 kHz.
double freqOf(float v) { return 20.0 * std::pow(1000.0, static_cast<double>(v)); }
// The range is -30 to +30 dB, so 0.5 is exactly 0 dB, in float as well.
float gainValue(double db) { return static_cast<float>((db + 30.0) / 60.0); }
double gainOf(float v) { return 60.0 * static_cast<double>(v) - 30.0; }
// Logarithmic from 0.025 to 40; a Q of 1 lies at 0.5.
float qValue(double q) { return static_cast<float>(std::log(q / 0.025) / std::log(1600.0)); }
double qOf(float v) { return 0.025 * std::pow(1600.0, static_cast<double>(v)); }
// Nine types, 0 to 8, and five slopes, 0 to 4, each spread evenly over 0 to 1.
float typeValue(int t) { return static_cast<float>(t / 8.0); }
float slopeValue(int s) { return static_cast<float>(s / 4.0); }

void setBand(Eq& eq, int band, int type, float freq, float gain, float q, int slope) {
    // Six parameters per band, so band 2 starts at index 12. Type and slope come in as indices and
    // are normalised here, whereas frequency, gain and Q must already be normalised.
    const int base = band * 6;
    eq.setParam(base + 0, 1.0f);
    eq.setParam(base + 1, typeValue(type));
    eq.setParam(base + 2, freq);
    eq.setParam(base + 3, gain);
    eq.setParam(base + 4, q);
    eq.setParam(base + 5, slopeValue(slope));
}

// Frequency response of the pedal (a copy, so the caller's state stays) as
// the DFT of its impulse response.
std::complex<double> response(Eq eq, double freq, int length = 1 << 16) {
    // The sum stands for the full response only if the impulse response has died away within the
    // length: 65536 samples are about 1.4 s at 48 kHz.
    std::complex<double> sum = 0.0;
    for (int n = 0; n < length; ++n) {
        const double h = eq.processSample(n == 0 ? 1.0 : 0.0);
        sum += h * std::polar(1.0, -2.0 * std::numbers::pi * freq * n / kRate);
    }
    return sum;
}

// Minus infinity for a perfect zero, which is why the notch at its centre is checked by magnitude
// instead.
double db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

TEST(EqPedal, AllBandsOffIsAnExactIdentity) {
    vesh::dsp::PedalEffect<Eq> fx("eq", "Parametric EQ", d::eqParamTable().params, d::kEqParamCount);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> l(4096), r(4096);
    for (auto& v : l) v = noise(rng);
    for (auto& v : r) v = noise(rng);
    // The effect works in place, so the input has to be kept for the comparison.
    auto l0 = l, r0 = r;
    fx.process(l.data(), r.data(), 4096);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(EqPedal, BellAtZeroDbPassesTheSignal) {
    Eq eq;
    eq.prepare(kRate);
    setBand(eq, 2, d::kEqBell, freqValue(800.0), 0.5f, qValue(3.0), 0);
    const auto& s = eq.band(2).sections[0];
    // With b0 = 1 and the remaining numerator and denominator coefficients equal, the transfer
    // function is 1. The signal still runs through the filter state, hence a tolerance below and
    // not equality.
    EXPECT_DOUBLE_EQ(s.b0, 1.0);
    EXPECT_DOUBLE_EQ(s.b1, s.a1);
    EXPECT_DOUBLE_EQ(s.b2, s.a2);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < 4096; ++i) {
        const double x = noise(rng);
        ASSERT_NEAR(eq.processSample(x), x, 1e-12);
    }
}

// Every type against the textbook values of its response at DC, at its
// corner and at Nyquist.
TEST(EqPedal, EachTypeMatchesItsAnalyticResponse) {
    const float f = freqValue(1000.0);
    const float g = gainValue(12.0);
    const float qv = qValue(2.0);
    // Taken back from the floats, since 1000 Hz, 12 dB and Q 2 are not hit exactly and the check
    // below allows only 1e-6 dB.
    const double f0 = freqOf(f), g0 = gainOf(g), q0 = qOf(qv);
    const double nyquist = kRate / 2.0;
    // Band pass off its centre: the bilinear image of (s/Q)/(s^2 + s/Q + 1)
    // with the frequency warped by tan(w/2).
    const double omega = std::tan(std::numbers::pi * 2.0 * f0 / kRate) / std::tan(std::numbers::pi * f0 / kRate);
    const double bandPassOctaveUp =
        20.0 * std::log10((omega / q0) / std::hypot(1.0 - omega * omega, omega / q0));
    // Exact one-pole bilinear corner: -3.0103 dB at f0.
    const double halfPowerDb = 20.0 * std::log10(std::sqrt(0.5));
    struct Case {
        const char* name;
        int type, slope;
        double freq, expectDb;
    };
    // A cut of 12 dB/oct has a gain of Q at its corner, about +6 dB for Q 2, and cascaded sections
    // add up in dB: eight of them give about +48 dB. The 6 dB slope is a single pole, so Q plays
    // no part and the corner is at half power. Shelves reach half their gain at f0, while the tilt
    // runs from -6 dB at DC to +6 dB at Nyquist.
    const Case cases[] = {
        {"bell at f0", d::kEqBell, 0, f0, g0},
        {"bell at DC", d::kEqBell, 0, 0.0, 0.0},
        {"low shelf at DC", d::kEqLowShelf, 0, 0.0, g0},
        {"low shelf at f0", d::kEqLowShelf, 0, f0, g0 / 2.0},
        {"low shelf at Nyquist", d::kEqLowShelf, 0, nyquist, 0.0},
        {"high shelf at DC", d::kEqHighShelf, 0, 0.0, 0.0},
        {"high shelf at f0", d::kEqHighShelf, 0, f0, g0 / 2.0},
        {"high shelf at Nyquist", d::kEqHighShelf, 0, nyquist, g0},
        {"low cut 12 at f0", d::kEqLowCut, 1, f0, 20.0 * std::log10(q0)},
        {"low cut 12 at Nyquist", d::kEqLowCut, 1, nyquist, 0.0},
        {"low cut 96 at f0", d::kEqLowCut, 4, f0, 8.0 * 20.0 * std::log10(q0)},
        {"low cut 6 at f0", d::kEqLowCut, 0, f0, halfPowerDb},
        {"low cut 6 at Nyquist", d::kEqLowCut, 0, nyquist, 0.0},
        {"high cut 12 at DC", d::kEqHighCut, 1, 0.0, 0.0},
        {"high cut 24 at f0", d::kEqHighCut, 2, f0, 2.0 * 20.0 * std::log10(q0)},
        {"high cut 6 at f0", d::kEqHighCut, 0, f0, halfPowerDb},
        {"high cut 6 at DC", d::kEqHighCut, 0, 0.0, 0.0},
        {"notch at DC", d::kEqNotch, 0, 0.0, 0.0},
        {"notch at Nyquist", d::kEqNotch, 3, nyquist, 0.0},
        {"band pass at f0", d::kEqBandPass, 0, f0, 0.0},
        {"band pass an octave up", d::kEqBandPass, 0, 2.0 * f0, bandPassOctaveUp},
        {"tilt at DC", d::kEqTiltShelf, 0, 0.0, -g0 / 2.0},
        {"tilt at Nyquist", d::kEqTiltShelf, 0, nyquist, g0 / 2.0},
        {"tilt at f0", d::kEqTiltShelf, 0, f0, 0.0},
        {"allpass at f0", d::kEqAllpass, 0, f0, 0.0},
        {"allpass at 3 kHz", d::kEqAllpass, 0, 3000.0, 0.0},
    };
    for (const auto& c : cases) {
        // A new pedal for each case, so the other seven bands stay off and no earlier state enters
        // the measurement.
        Eq eq;
        eq.prepare(kRate);
        setBand(eq, 0, c.type, f, g, qv, c.slope);
        const auto h = response(eq, c.freq);
        EXPECT_NEAR(db(h), c.expectDb, 1e-6) << c.name;
    }
    // The notch's zero and the allpass's -180 degrees at f0.
    Eq notch;
    notch.prepare(kRate);
    setBand(notch, 0, d::kEqNotch, f, g, qv, 2);
    EXPECT_LT(std::abs(response(notch, f0)), 1e-6);
    Eq allpass;
    allpass.prepare(kRate);
    setBand(allpass, 0, d::kEqAllpass, f, g, qv, 0);
    // The phase may come out as +180 or -180 degrees depending on rounding, hence the absolute
    // value.
    EXPECT_NEAR(std::fabs(std::arg(response(allpass, f0))), std::numbers::pi, 1e-6);
}

TEST(EqPedal, SixDbLowCutRemovesDc) {
    Eq eq;
    eq.prepare(kRate);
    setBand(eq, 0, d::kEqLowCut, freqValue(100.0), 0.5f, 0.453f, 0);
    // The 6 dB slope runs on a one-pole stage of its own, so the band counts no second-order
    // sections.
    EXPECT_TRUE(eq.band(0).onePole);
    EXPECT_EQ(eq.band(0).sectionCount, 0);
    double y = 1.0;
    for (int i = 0; i < 48000; ++i) y = eq.processSample(1.0);
    EXPECT_LT(std::fabs(y), 1e-12);
}

TEST(EqPedal, SlopesUseIdenticalCascadedSections) {
    struct Case {
        int type, slope, sections;
    };
    // For cuts and notch, slopes 1 to 4 give 1, 2, 4 and 8 sections, and a notch at slope 0 still
    // gets one. The bell ignores the slope, and the tilt always takes two; for it only the count
    // is checked.
    const Case cases[] = {{d::kEqLowCut, 4, 8}, {d::kEqHighCut, 3, 4}, {d::kEqLowCut, 2, 2}, {d::kEqNotch, 0, 1},
                          {d::kEqNotch, 4, 8},  {d::kEqBell, 4, 1},    {d::kEqTiltShelf, 4, 2}};
    for (const auto& c : cases) {
        Eq eq;
        eq.prepare(kRate);
        setBand(eq, 5, c.type, 0.4f, 0.6f, 0.7f, c.slope);
        const EqBand& band = eq.band(5);
        EXPECT_EQ(band.sectionCount, c.sections) << c.type << "/" << c.slope;
        EXPECT_FALSE(band.onePole);
        if (c.type == d::kEqTiltShelf) continue;
        for (int i = 1; i < band.sectionCount; ++i) {
            EXPECT_EQ(band.sections[i].b0, band.sections[0].b0);
            EXPECT_EQ(band.sections[i].a2, band.sections[0].a2);
        }
    }
}

TEST(EqPedal, FrequencyIsLimitedToJustBelowNyquist) {
    struct Case {
        double rate, designedHz;
    };
    // 0.45 of 44.1 kHz is below the top of the range; 0.45 of 48 kHz is not.
    const Case cases[] = {{44100.0, 19845.0}, {48000.0, 20000.0}};
    for (const auto& c : cases) {
        Eq eq;
        eq.prepare(c.rate);
        setBand(eq, 0, d::kEqBell, 1.0f, 0.8f, 0.5f, 0);
        // Frequency and rate are both doubled for the reference, which leaves their ratio and so
        // the coefficients unchanged: 19845 / 44100 and 39690 / 88200 are both 0.45.
        EqBand reference;
        const auto& s = eq.band(0).sections[0];
        // The reference is designed at a rate where no limit applies, with
        // the same normalised angle.
        reference.design(d::kEqBell, c.designedHz * 2.0, gainOf(0.8f), qOf(0.5f), 0, c.rate * 2.0);
        EXPECT_NEAR(s.b0, reference.sections[0].b0, 1e-12) << c.rate;
        EXPECT_NEAR(s.a1, reference.sections[0].a1, 1e-12) << c.rate;
        EXPECT_NEAR(s.a2, reference.sections[0].a2, 1e-12) << c.rate;
    }
}

// Compares raw bytes, so coefficients, settings and filter state all count. It is stricter than
// ==: 0.0 and -0.0 would differ.
bool sameBand(const EqBand& a, const EqBand& b) { return std::memcmp(&a, &b, sizeof(EqBand)) == 0; }

TEST(EqPedal, OutOfRangeIndicesChangeNothingAndAnIndexRedesignsOneBand) {
    Eq eq;
    eq.prepare(kRate);
    // Each band gets its own frequency, so that a change landing in the wrong band would show.
    for (int b = 0; b < 8; ++b) setBand(eq, b, d::kEqNotch, 0.3f + 0.05f * b, 0.5f, 0.5f, 1);
    const Eq before = eq;
    // 47 is the last valid index, so 48 and -1 are the nearest ones outside.
    eq.setParam(48, 1.0f);
    eq.setParam(-1, 1.0f);
    for (int b = 0; b < 8; ++b) EXPECT_TRUE(sameBand(eq.band(b), before.band(b))) << b;
    // 47 = 7 × 6 + 5 is the slope of the last band. Slope 4 takes its notch from one section to
    // eight, and the other seven bands must stay identical to the byte.
    eq.setParam(47, slopeValue(4));
    for (int b = 0; b < 7; ++b) EXPECT_TRUE(sameBand(eq.band(b), before.band(b))) << b;
    EXPECT_EQ(eq.band(7).sectionCount, 8);
    EXPECT_EQ(eq.numParams(), 48);
}

TEST(EqPedal, TiltToBellAndBackKeepsTheSecondSectionsState) {
    Eq eq;
    eq.prepare(kRate);
    setBand(eq, 0, d::kEqTiltShelf, 0.5f, 0.8f, 0.4f, 0);
    for (int i = 0; i < 100; ++i) eq.processSample(std::sin(0.05 * i));
    // A copy, not a reference, as the band goes on changing.
    const auto kept = eq.band(0).sections[1];
    // If the state were zero here, the comparison at the end would prove nothing.
    ASSERT_NE(kept.z1, 0.0);
    eq.setParam(1, typeValue(d::kEqBell));
    EXPECT_EQ(eq.band(0).sectionCount, 1);
    // The bell runs only the first section, so the second one must neither be processed nor
    // cleared in the meantime.
    for (int i = 0; i < 100; ++i) eq.processSample(std::sin(0.07 * i));
    eq.setParam(1, typeValue(d::kEqTiltShelf));
    EXPECT_EQ(eq.band(0).sections[1].z1, kept.z1);
    EXPECT_EQ(eq.band(0).sections[1].z2, kept.z2);
}

TEST(EqPedal, PrepareClearsStatesAndRedesignsForTheRate) {
    Eq eq;
    eq.prepare(kRate);
    setBand(eq, 1, d::kEqLowCut, 0.5f, 0.5f, 0.5f, 2);
    for (int i = 0; i < 100; ++i) eq.processSample(1.0);
    eq.prepare(96000.0);
    // States built up at the old rate must not leak into the filters designed for the new one.
    EXPECT_EQ(eq.band(1).sections[0].z1, 0.0);
    EXPECT_EQ(eq.band(1).sampleRate, 96000.0);
}

TEST(EqParamTable, HoldsFortyEightDescriptorsBandAfterBand) {
    const auto& t = d::eqParamTable();
    // The same address on both calls: the table is one shared object, not a copy per call.
    EXPECT_EQ(&t, &d::eqParamTable());
    // Bands count from 0 in the index and from 1 in the texts: 2 × 6 + 3 is the gain of band 3.
    const auto& gain3 = t.params[2 * 6 + 3];
    EXPECT_STREQ(gain3.id, "band3_gain");
    EXPECT_STREQ(gain3.name, "Band 3 Gain");
    EXPECT_EQ(gain3.minValue, -30.0);
    EXPECT_STREQ(gain3.unit, "dB");
    EXPECT_STREQ(t.params[47].id, "band8_slope");
    EXPECT_STREQ(t.params[0].name, "Band 1 Enable");
    const auto& type = t.params[6 + 1];
    EXPECT_EQ(type.kind, vesh::dsp::ParamKind::Choice);
    // Nine choices, matching the division by 8 in typeValue; another type would shift the meaning
    // of the normalised values.
    ASSERT_EQ(type.choiceCount, 9);
    EXPECT_STREQ(type.choices[7], "Tilt Shelf");
    const auto& slope = t.params[6 + 5];
    ASSERT_EQ(slope.choiceCount, 5);
    EXPECT_STREQ(slope.choices[4], "96 dB/oct");
    EXPECT_EQ(t.params[4].defaultValue, 0.453f);
    EXPECT_EQ(t.params[4].kind, vesh::dsp::ParamKind::Logarithmic);
    EXPECT_EQ(t.params[2].maxValue, 20000.0);
    // The constructor's defaults are the descriptors'.
    vesh::dsp::PedalEffect<Eq> fx("eq", "Parametric EQ", t.params, d::kEqParamCount);
    // Exact, because a default that differed even by rounding would make a fresh effect disagree
    // with its own description.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(fx.getParam(i), t.params[i].defaultValue) << i;
}

TEST(EqPedal, ProcessAllocatesNothing) {
    vesh::dsp::PedalEffect<Eq> fx("eq", "Parametric EQ", d::eqParamTable().params, d::kEqParamCount);
    std::vector<float> l(64, 0.25f), r(64, -0.25f);
    const long n = vesh::test::countAllocations([&] {
        for (int b = 0; b < 20; ++b) {
            // Twenty rounds set indices 0 to 19, which reach into the first four bands, so filters
            // are redesigned between blocks while allocations are counted.
            fx.setParam(b % 48, 0.7f);
            fx.process(l.data(), r.data(), 64);
        }
    });
    EXPECT_EQ(n, 0);
}

}  // namespace
