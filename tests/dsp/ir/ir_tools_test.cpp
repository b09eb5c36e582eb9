/*
 * Checks the trimming of a response's quiet end against values worked out by hand, and convolution
 * against a directly summed reference. The convolution inputs come from generators with fixed
 * seeds, so a failure comes back with the same data on the next run. Two reference sums are used:
 * one in long double for tight bounds on long inputs, and a plain double one for moderate sizes.
 */
#include "dsp/ir/ir_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(TrimIrTail, DropsQuietEndAndFadesIt) {
    struct Case {
        const char* name;
        std::vector<double> ir;
        double threshold;
        std::size_t fade;
        std::vector<double> want;
    };
    // In "quiet end" the last sample above the threshold is 0.2, so three samples remain, and the
    // two fading ones get the gains 0.75 and 0.25. A fade of 10 on two samples is shortened to two
    // and gives the same gains.
    const Case cases[] = {
        {"all zero", {0.0, 0.0, 0.0}, 0.01, 4, {}},
        {"quiet end", {1.0, -0.5, 0.2, 0.001, -0.0005}, 0.01, 2, {1.0, -0.5 * 0.75, 0.2 * 0.25}},
        {"fade longer than the IR", {-2.0, 1.0}, 0.1, 10, {-2.0 * 0.75, 1.0 * 0.25}},
        {"no fade", {1.0, 0.5}, 0.9, 0, {1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ir = c.ir;
        vesh::dsp::trimIrTail(ir, c.threshold, c.fade);
        ASSERT_EQ(ir.size(), c.want.size());
        for (std::size_t i = 0; i < ir.size(); ++i) EXPECT_NEAR(ir[i], c.want[i], 1e-15) << i;
    }
}

// Room-sized inputs against the exact sum (long double): table twiddles keep
// the error near one rounding of the result. (The complex FFT with running
// twiddle products used before was off by 2.7e-12 on the 4000-sample case;
// the cabinet's room IRs moved by that much, far below float resolution.)
TEST(ConvolveIr, LongInputsStayWithinRoundingOfTheExactSum) {
    struct Case {
        std::size_t a, b;
        double bound;
    };
    const Case cases[] = {{4000, 2001, 1e-13}, {12000, 3000, 2e-13}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (const Case& c : cases) {
        std::vector<double> a(c.a), b(c.b);
        for (auto& v : a) v = dist(rng);
        for (auto& v : b) v = dist(rng);
        const auto got = vesh::dsp::convolveIr(a, b);
        ASSERT_EQ(got.size(), a.size() + b.size() - 1);
        double worst = 0.0;
        for (std::size_t n = 0; n < got.size(); ++n) {
            long double want = 0.0L;
            // b[n - i] exists only for n - i < b.size(), which sets the first i. For 4000 x 2001
            // and n = 5999 that is 3999, a single term. Comparing before subtracting keeps the
            // unsigned value from wrapping.
            const std::size_t first = n >= b.size() ? n - b.size() + 1 : 0;
            for (std::size_t i = first; i < a.size() && i <= n; ++i) want += static_cast<long double>(a[i]) * b[n - i];
            worst = std::max(worst, static_cast<double>(std::fabs(static_cast<long double>(got[n]) - want)));
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", worst);
        // Puts the measured error into the test report even on a pass, so the distance to the
        // bound stays visible.
        RecordProperty("max_error_" + std::to_string(c.a), text);
        EXPECT_LT(worst, c.bound) << c.a << " x " << c.b;
    }
}

TEST(ConvolveIr, MatchesDirectConvolution) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> a(300), b(1025);
    for (auto& v : a) v = dist(rng);
    for (auto& v : b) v = dist(rng);
    const auto got = vesh::dsp::convolveIr(a, b);
    ASSERT_EQ(got.size(), a.size() + b.size() - 1);
    for (std::size_t n = 0; n < got.size(); ++n) {
        double want = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // n >= i has to be tested first, since n - i would wrap otherwise.
            if (n >= i && n - i < b.size()) want += a[i] * b[n - i];
        }
        ASSERT_NEAR(got[n], want, 1e-10) << n;
    }
    EXPECT_EQ(vesh::dsp::convolveIr({1.0}, {0.5}), (std::vector<double>{0.5}));
    // An empty operand gives an empty result; the length a + b - 1 does not apply to it.
    EXPECT_TRUE(vesh::dsp::convolveIr({}, b).empty());
    EXPECT_TRUE(vesh::dsp::convolveIr(a, {}).empty());
}

}  // namespace
