/*
 * Tests the stateless and small stateful helpers used for pedal audio: a parameter glide, a
 * first-order high-pass, a soft output limiter and a wrapper that contains NaN and infinity. The
 * filter is compared with its analytic response by running sines through it, while the others are
 * checked against worked values and bounds.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "dsp/pedals/first_order_high_pass.h"
#include "dsp/pedals/glide.h"
#include "dsp/pedals/non_finite_guard.h"
#include "dsp/pedals/output_limiter.h"

namespace {

using namespace vesh::dsp;

TEST(Glide, StepsSnapsAndLeavesASettledValueAlone) {
    struct Case {
        const char* name;
        double value, target, coefficient, expected;
        bool moved;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The return value tells whether the value changed. In the snap case a step of 0.75 leaves
    // 5e-10 of the 2e-9 gap, which is under 1e-9, so the value lands exactly on 1. A NaN would
    // otherwise stay NaN through every later step.
    const Case cases[] = {
        {"one step", 0.0, 1.0, 0.25, 0.25, true},
        {"snaps within 1e-9", 1.0 - 2e-9, 1.0, 0.75, 1.0, true},
        {"settled", 0.5, 0.5, 0.3, 0.5, false},
        {"NaN value snaps to the target", nan, 0.3, 0.1, 0.3, true},
    };
    for (const auto& c : cases) {
        double v = c.value;
        EXPECT_EQ(glideTowards(v, c.target, c.coefficient), c.moved) << c.name;
        EXPECT_EQ(v, c.expected) << c.name;
    }
}

TEST(Glide, CoefficientIsATenMillisecondPoleAndDefaultsTo48k) {
    EXPECT_DOUBLE_EQ(glideCoefficient(44100.0), 1.0 - std::exp(-100.0 / 44100.0));
    // A zero or negative rate falls back to 48 kHz, which keeps the division by the rate
    // meaningful.
    EXPECT_EQ(glideCoefficient(0.0), glideCoefficient(48000.0));
    EXPECT_EQ(glideCoefficient(-5.0), glideCoefficient(48000.0));
}

// Steady-state amplitude of a sine through the section, by least squares
// against sin and cos of the known frequency.
double sineGain(FirstOrderHighPass hp, double freq, double rate) {
    // hp is a copy, so the caller's filter keeps its state. The first second lets the transient
    // die away; the second one holds whole periods of an integer frequency, so the sin and cos
    // sums separate cleanly and 2/measure scales them to an amplitude.
    const int settle = static_cast<int>(rate);
    const int measure = static_cast<int>(rate);
    for (int i = 0; i < settle; ++i) hp.process(std::sin(2.0 * std::numbers::pi * freq * i / rate));
    double s = 0.0, c = 0.0;
    for (int i = settle; i < settle + measure; ++i) {
        const double ph = 2.0 * std::numbers::pi * freq * i / rate;
        const double y = hp.process(std::sin(ph));
        s += y * std::sin(ph);
        c += y * std::cos(ph);
    }
    return 2.0 * std::hypot(s, c) / measure;
}

TEST(FirstOrderHighPass, MatchesTheAnalyticResponseAndBlocksDc) {
    const double rate = 48000.0;
    FirstOrderHighPass hp;
    hp.setWarped(FirstOrderHighPass::warpedFrequency(100.0, rate));
    struct Case {
        double freq;
    };
    const Case cases[] = {{25.0}, {100.0}, {1000.0}};
    for (const auto& c : cases) {
        // Bilinear high-pass: |H| = T/sqrt(T^2 + K^2) with T = tan(pi f/rate).
        const double t = std::tan(std::numbers::pi * c.freq / rate);
        // At 100 Hz t equals k, so the expected gain is 1/sqrt(2), about 0.707; at 25 Hz it is
        // about 0.24.
        const double k = std::tan(std::numbers::pi * 100.0 / rate);
        EXPECT_NEAR(sineGain(hp, c.freq, rate), t / std::hypot(t, k), 1e-3) << c.freq;
    }
    // Starting at 1 means the check cannot pass unless the filter really pulls a constant input
    // down.
    double y = 1.0;
    for (int i = 0; i < 48000; ++i) y = hp.process(1.0);
    EXPECT_LT(std::fabs(y), 1e-8);
}

TEST(FirstOrderHighPass, FlushedStepStoresTinyResultsAsZero) {
    FirstOrderHighPass hp;
    hp.setWarped(0.01);
    hp.x1 = 0.0;
    hp.y1 = 1e-31;
    EXPECT_EQ(hp.processFlushed(0.0), 0.0);
    EXPECT_EQ(hp.y1, 0.0);
    // The flushed step has overwritten y1 with 0, so the tiny value must be restored before
    // showing that plain process keeps it.
    hp.y1 = 1e-31;
    EXPECT_NE(hp.process(0.0), 0.0);
}

TEST(OutputLimiter, HasUnitSlopeAtZeroAndStaysWithinBounds) {
    EXPECT_EQ(outputLimit(0.0), 0.0);
    EXPECT_NEAR(outputLimit(1e-6) / 1e-6, 1.0, 1e-9);
    // The bound is inclusive because tanh of a large argument rounds to exactly 1 in double,
    // giving exactly 0.95.
    EXPECT_LE(outputLimit(1e6), 0.95);
    EXPECT_GE(outputLimit(-1e6), -0.95);
    EXPECT_NEAR(outputLimit(0.5), 0.95 * std::tanh(0.5 / 0.95), 1e-15);
}

TEST(NonFiniteGuard, ClearsAndProcessesZeroForBadInputAndOutput) {
    struct Case {
        const char* name;
        double input;
        double processResult;
        double expected;
        double expectedSeen;
        int expectedClears;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Input and result are guarded separately. A bad input costs one clear and is processed as 0;
    // a bad result costs another and is returned as 0, so the last case clears twice although its
    // callback saw 0.
    const Case cases[] = {
        {"finite passes", 0.5, 0.25, 0.25, 0.5, 0},
        {"NaN input", nan, 0.125, 0.125, 0.0, 1},
        {"infinite input", -inf, 0.0, 0.0, 0.0, 1},
        {"NaN result", 0.5, nan, 0.0, 0.5, 1},
        {"both", inf, inf, 0.0, 0.0, 2},
    };
    for (const auto& c : cases) {
        int clears = 0;
        // No case expects -1, so a callback that never ran would be noticed.
        double seen = -1.0;
        const double y = guardNonFinite(
            c.input,
            [&](double x) {
                seen = x;
                return c.processResult;
            },
            [&] { ++clears; });
        EXPECT_EQ(y, c.expected) << c.name;
        EXPECT_EQ(seen, c.expectedSeen) << c.name;
        EXPECT_EQ(clears, c.expectedClears) << c.name;
    }
}

}  // namespace
