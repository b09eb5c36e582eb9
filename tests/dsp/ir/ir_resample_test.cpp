/*
 * Checks the two IR resamplers against known results and against each other, together with the
 * Bessel, length, ratio and level helpers around them. resampleIr takes its kernel settings as
 * arguments, while resampleIrPolyphase has none. The tests pass 32, 9.0 and 0.96 throughout, the
 * settings at which both give the same output, so a change to the polyphase kernel must be matched
 * here. Agreement is close to rounding for integral ratios and looser for fractional ones.
 */
#include "dsp/ir/ir_resample.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/ir/ir_level.h"

namespace {

using vesh::dsp::resampleIr;
using vesh::dsp::resampleIrPolyphase;

// Decaying sine. cycles is counted per sample, so 0.05 means a period of 20 samples, and the
// envelope falls by a factor e every 300 samples.
std::vector<double> tone(std::size_t n, double cycles) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(2.0 * std::numbers::pi * cycles * static_cast<double>(i)) * std::exp(-static_cast<double>(i) / 300.0);
    return x;
}

TEST(BesselI0, MatchesKnownValues) {
    // Abramowitz and Stegun, table 9.8.
    struct Case {
        double x, value;
    };
    const Case cases[] = {{0.0, 1.0}, {1.0, 1.2660658777520082}, {3.0, 4.880792585865024}, {9.0, 1093.5883545113745}};
    // The tolerance is relative: at x = 9 the value is over a thousand, so a fixed 1e-12 would be
    // below double rounding.
    for (const auto& c : cases) EXPECT_NEAR(vesh::dsp::besselI0(c.x), c.value, 1e-12 * c.value) << c.x;
}

TEST(IrResample, OutputLengths) {
    struct Case {
        std::size_t n;
        double src, dst;
        std::size_t length;
    };
    // The length is n * dst / src with a partial sample counted as a whole one: 3 * 44100 / 48000
    // = 2.76 gives 3.
    const Case cases[] = {{1000, 48000, 96000, 2000}, {441, 44100, 48000, 480}, {1000, 96000, 48000, 500}, {3, 48000, 44100, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dst);
        EXPECT_EQ(vesh::dsp::irOutputLength(c.n, c.src, c.dst), c.length);
        const std::vector<double> in(c.n, 0.5);
        EXPECT_EQ(resampleIr(in, c.src, c.dst, 32, 9.0, 0.96).size(), c.length);
        EXPECT_EQ(resampleIrPolyphase(in, c.src, c.dst).size(), c.length);
    }
}

TEST(IrResample, EqualRatesReturnTheInputAndBadInputGivesNothing) {
    const auto in = tone(200, 0.05);
    // The second rate differs by 5e-10 of its value and must still count as equal. The vectors are
    // compared exactly, so no filtering may take place.
    for (double dst : {48000.0, 48000.0 * (1 + 5e-10)}) {
        EXPECT_EQ(resampleIr(in, 48000, dst, 32, 9.0, 0.96), in);
        EXPECT_EQ(resampleIrPolyphase(in, 48000, dst), in);
    }
    struct Case {
        double src, dst;
    };
    // Zero, negative and NaN rates must all end in an empty result, not in a huge or undefined
    // length.
    for (const Case c : {Case{0, 48000}, Case{48000, 0}, Case{-1, 48000}, Case{48000, std::nan("")}}) {
        EXPECT_TRUE(resampleIr(in, c.src, c.dst, 32, 9.0, 0.96).empty());
        EXPECT_TRUE(resampleIrPolyphase(in, c.src, c.dst).empty());
    }
    EXPECT_TRUE(resampleIr({}, 44100, 48000, 32, 9.0, 0.96).empty());
    EXPECT_TRUE(resampleIrPolyphase({}, 44100, 48000).empty());
}

TEST(IrResample, ConstantStaysNearOneAwayFromTheEnds) {
    const std::vector<double> ones(2000, 1.0);
    struct Case {
        double src, dst;
    };
    for (const Case c : {Case{48000, 44100}, Case{44100, 48000}, Case{96000, 48000}, Case{48000, 44100.5}}) {
        SCOPED_TRACE(c.dst);
        for (const auto& out : {resampleIr(ones, c.src, c.dst, 32, 9.0, 0.96), resampleIrPolyphase(ones, c.src, c.dst)}) {
            // The kernel reaches at most 67 input samples either side.
            const auto margin = static_cast<std::size_t>(80 * c.dst / c.src);
            // Written as a sum because out.size() - margin would wrap around for an output shorter
            // than the margin.
            for (std::size_t i = margin; i + margin < out.size(); ++i) ASSERT_NEAR(out[i], 1.0, 1e-3) << i;
        }
    }
}

TEST(IrResample, DownsamplingWidensTheKernel) {
    // A unit impulse at input 1000 reaches outputs within the half-width
    // 32 / 0.48 = 66.7 input samples (33.3 outputs at 96 -> 48 kHz), no further.
    std::vector<double> impulse(2001, 0.0);
    impulse[1000] = 1.0;
    const auto out = resampleIr(impulse, 96000, 48000, 32, 9.0, 0.96);
    ASSERT_EQ(out.size(), 1001u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // At half the rate output i lies at input position 2 * i, so output 500 falls exactly on
        // the impulse.
        const double inputDistance = std::abs(2.0 * static_cast<double>(i) - 1000.0);
        if (inputDistance >= 32.0 / 0.48) {
            EXPECT_EQ(out[i], 0.0) << i;
        }
    }
    // 33 outputs are 66 input samples, just inside 66.7. One output further is 68, where the loop
    // above requires an exact zero.
    EXPECT_NE(out[500 - 33], 0.0);
    EXPECT_NE(out[500 + 33], 0.0);
    EXPECT_NEAR(out[500], 0.48, 1e-3);  // the kernel's peak is fc
}

TEST(IrResample, PolyphaseModeFollowsTheReducedRatio) {
    struct Case {
        double src, dst;
        bool integral;
        std::int64_t up, down;
    };
    // 44100 and 48000 share the factor 300, which leaves 160 up and 147 down. A factor of 4096 is
    // still accepted; 4097 is refused although the ratio is reported. Rates that are not whole
    // numbers, and 2e9, report 0 and 0.
    const Case cases[] = {{44100, 48000, true, 160, 147}, {48000, 44100, true, 147, 160}, {48000, 96000, true, 2, 1},
                          {44100, 48000.5, false, 0, 0}, {44100.5, 48000, false, 0, 0}, {1, 4097, false, 4097, 1},
                          {1, 4096, true, 4096, 1}, {2e9, 48000, false, 0, 0}};
    for (const auto& c : cases) {
        // Starting at -1 shows that both outputs are written even when the function returns false.
        std::int64_t up = -1, down = -1;
        EXPECT_EQ(vesh::dsp::irIntegralRatio(c.src, c.dst, up, down), c.integral) << c.src << " " << c.dst;
        EXPECT_EQ(up, c.up);
        EXPECT_EQ(down, c.down);
    }
}

TEST(IrResample, PolyphaseAgreesWithDirectEvaluation) {
    const auto in = tone(3000, 0.03);
    struct Case {
        double src, dst;
        double tolerance;
    };
    // Integral mode is the same kernel; fractional mode interpolates rows.
    const Case cases[] = {{44100, 48000, 1e-12}, {48000, 44100, 1e-12}, {48000, 96000, 1e-12}, {96000, 48000, 1e-12},
                          {48000, 44100.5, 1e-5}, {44100.25, 48000, 1e-5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        SCOPED_TRACE(c.dst);
        const auto direct = resampleIr(in, c.src, c.dst, 32, 9.0, 0.96);
        const auto table = resampleIrPolyphase(in, c.src, c.dst);
        ASSERT_EQ(direct.size(), table.size());
        for (std::size_t i = 0; i < direct.size(); ++i) ASSERT_NEAR(direct[i], table[i], c.tolerance) << i;
    }
}

// The target norm follows 1 / sqrt(rate): at 96 kHz a response has twice the samples at half the
// height for the same gain, which lowers its norm by sqrt(2). A rate of 0 gets the 48 kHz value.
TEST(IrLevel, TargetNormAndNormalize) {
    EXPECT_DOUBLE_EQ(vesh::dsp::irTargetNorm(48000), 0.644932);
    EXPECT_DOUBLE_EQ(vesh::dsp::irTargetNorm(0), 0.644932);
    EXPECT_NEAR(vesh::dsp::irTargetNorm(96000), 0.644932 / std::sqrt(2.0), 1e-15);

    std::vector<double> ir = tone(500, 0.1);
    ASSERT_TRUE(vesh::dsp::normalizeIr(ir, vesh::dsp::irTargetNorm(96000)));
    double energy = 0.0;
    for (double v : ir) energy += v * v;
    EXPECT_NEAR(std::sqrt(energy), 0.644932 / std::sqrt(2.0), 1e-12);

    struct Case {
        const char* name;
        std::vector<double> ir;
    };
    // The tiny case has a norm of only 2e-12 and is refused like silence. A refusal must leave the
    // vector untouched, which the loop below checks.
    const Case refused[] = {{"zero", std::vector<double>(64, 0.0)},
                            {"tiny", std::vector<double>(4, 1e-12)},
                            {"infinite", {1.0, INFINITY}},
                            {"nan", {1.0, NAN}},
                            {"empty", {}}};
    for (const auto& c : refused) {
        std::vector<double> copy = c.ir;
        EXPECT_FALSE(vesh::dsp::normalizeIr(copy, 1.0)) << c.name;
        ASSERT_EQ(copy.size(), c.ir.size());
        for (std::size_t i = 0; i < copy.size(); ++i) {
            // NaN never compares equal to itself, so it needs its own check.
            if (std::isnan(c.ir[i])) {
                EXPECT_TRUE(std::isnan(copy[i]));
            } else {
                EXPECT_EQ(copy[i], c.ir[i]) << c.name;
            }
        }
    }
}

}  // namespace
