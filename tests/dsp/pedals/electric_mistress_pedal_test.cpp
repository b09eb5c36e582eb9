/*
 * Exercises the flanger pedal through impulses, noise and constant input, and looks into core()
 * for the delay line, the LFO phase and the matrix fade. An LFO moves the tap of a short delay
 * line, the colour knob feeds the tap back into the line, and the mix blends it with the dry
 * signal ahead of a soft limiter. With the matrix switch on, the LFO stands still and the tap
 * moves to a fixed place. Several checks compare exactly, so that even a trace of leaked signal
 * fails them.
 */
#include "dsp/pedals/electric_mistress_pedal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/effects/effect_tables.h"
#include "dsp/pedals/pedal_effect.h"
#include "tests/dsp/pedals/pedal_signals.h"
#include "tests/support/alloc_counter.h"

namespace {

using vesh::test::render;

constexpr double kRate = 48000.0;

// The field order matches the parameter indices 0 to 4, and the brace lists in the tests depend on
// it.
struct Settings {
    float rate = 0.5f, range = 0.5f, color = 0.5f, matrix = 0.0f, mix = 0.5f;
};

// Everything is set before prepare, so each test starts from settled values, with a matrix that is
// on already in place.
ElectricMistressPedal prepared(const Settings& s) {
    ElectricMistressPedal p;
    p.setParam(0, s.rate);
    p.setParam(1, s.range);
    p.setParam(2, s.color);
    p.setParam(3, s.matrix);
    p.setParam(4, s.mix);
    p.prepare(kRate);
    return p;
}

// Index of the largest |y|.
int peakAt(const std::vector<double>& y) {
    // Compares magnitudes, as the tap may come out negative. Among equal peaks the first one wins,
    // and an all-zero render gives 0.
    return static_cast<int>(std::max_element(y.begin(), y.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
                            y.begin());
}

TEST(ElectricMistressPedal, EdgeCases) {
    struct Case {
        const char* name;
        Settings settings;
        double rateHz;
        int impulsePeak;  // where the wet impulse lands, -1 to skip
    };
    // The rate follows 0.2 + 7.8 × knob, so 0.5 gives 4.1 Hz. At the top of the range the tap lies
    // 10 ms back, or 480 samples; at range 0 it is 0.4 ms, 19.2 samples, with its larger part on
    // sample 19. Colour is 0, so no repeat can compete with the first tap.
    const Case cases[] = {
        {"rate 0, held at the top of the sweep", {0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, 0.2, 480},
        {"rate 0.5", {0.5f, 1.0f, 0.0f, 1.0f, 1.0f}, 4.1, 480},
        {"rate 1, range 0 is a 0.4 ms comb", {1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 8.0, 19},
        {"range 0 held", {0.3f, 0.0f, 0.0f, 1.0f, 1.0f}, 0.2 + 7.8 * 0.3f, 19},
    };
    for (const auto& c : cases) {
        auto p = prepared(c.settings);
        EXPECT_EQ(p.core()->line.size(), 1444u) << c.name;
        EXPECT_NEAR(p.core()->rateHz, c.rateHz, 1e-6) << c.name;
        // The phase counts in whole cycles, not radians: 8 Hz advances it by 1/6000 per sample.
        EXPECT_DOUBLE_EQ(p.core()->lfoIncrement, p.core()->rateHz / kRate) << c.name;
        const auto y = render(p, 1000, [](int i) { return i == 0 ? 0.5 : 0.0; });
        // Mix 1: nothing of the dry impulse, only the delayed tap.
        EXPECT_EQ(y[0], 0.0) << c.name;
        EXPECT_EQ(peakAt(y), c.impulsePeak) << c.name;
    }
}

TEST(ElectricMistressPedal, RangeZeroIsTheSameCombWhateverTheLfo) {
    // 19.2 samples: the impulse splits 0.8 / 0.2 over samples 19 and 20,
    // at any LFO phase.
    std::vector<double> first;
    // At 8 Hz a cycle takes 6000 samples, so these runs place the impulse at three different
    // phases: the start, a quarter cycle on, and a little over half a cycle on.
    for (int preroll : {0, 1500, 3333}) {
        auto p = prepared({1.0f, 0.0f, 0.0f, 0.0f, 1.0f});
        render(p, preroll, [](int) { return 0.0; });
        const auto y = render(p, 40, [](int i) { return i == 0 ? 0.5 : 0.0; });
        // 0.2 / 0.8, the two interpolation weights of a delay of 19.2 samples.
        EXPECT_NEAR(y[20] / y[19], 0.25, 0.02) << preroll;
        EXPECT_EQ(y[18], 0.0) << preroll;
        if (first.empty()) first = y;
        // Equal but for the rounding of the fraction at another write index.
        for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], first[i], 1e-12) << preroll << " " << i;
    }
}

TEST(ElectricMistressPedal, FilterMatrixMovesTheTapOver10msAndFreezesTheLfo) {
    auto p = prepared({0.5f, 1.0f, 0.5f, 0.0f, 0.5f});
    // Lets the LFO run for a while, so that the phase frozen below is one reached in motion.
    render(p, 3000, [](int i) { return std::sin(0.01 * i); });
    p.setParam(3, 1.0f);
    const double frozen = p.core()->lfoPhase;
    // The fade takes 480 samples, 10 ms. After 479 it must still be short of 1, and the single
    // sample below completes it.
    render(p, 479, [](int) { return 0.0; });
    EXPECT_LT(p.core()->matrixFade, 1.0);
    EXPECT_EQ(p.core()->lfoPhase, frozen);
    render(p, 1, [](int) { return 0.0; });
    // Exactly 1, so the fade has to end on the value itself and not on a rounded sum of steps.
    EXPECT_EQ(p.core()->matrixFade, 1.0);
    render(p, 5000, [](int) { return 0.0; });
    EXPECT_EQ(p.core()->lfoPhase, frozen);
    p.setParam(3, 0.0f);
    render(p, 1, [](int) { return 0.0; });
    // The LFO picks up from the frozen phase on the very next sample, without a restart and
    // without waiting for the tap to move back.
    EXPECT_DOUBLE_EQ(p.core()->lfoPhase, frozen + p.core()->lfoIncrement);
}

TEST(ElectricMistressPedal, MixZeroIsTheLimitedDrySignal) {
    auto p = prepared({0.5f, 0.5f, 0.9f, 0.0f, 0.0f});
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-2.0, 2.0);
    for (int i = 0; i < 5000; ++i) {
        const double x = noise(rng);
        // With mix 0 only the limiter acts, although the colour of 0.9 keeps the loop busy. An
        // input of 2.0 comes out at about 0.92. The comparison is exact, so no trace of the wet
        // path may get through.
        ASSERT_EQ(p.processSample(x), 0.95 * std::tanh(x / 0.95));
    }
}

TEST(ElectricMistressPedal, DcDoesNotBuildUpInTheLoopNorReachTheWetOutput) {
    struct Case {
        float color;
        double lineLimit;
    };
    // At full colour the loop gain is above 1 at DC too, so the line holds a
    // bounded offset of its own (where the compression brings the gain back
    // to 1); the wet blocker keeps it out of the output.
    for (const auto& c : {Case{0.5f, 1e-3}, Case{1.0f, 0.6}}) {
        auto p = prepared({0.5f, 0.5f, c.color, 0.0f, 1.0f});
        // Four seconds leave time for an offset to build up in the loop if it is going to.
        const auto y = render(p, 48000 * 4, [](int) { return 0.5; });
        const auto& line = p.core()->line;
        double peak = 0.0;
        for (double v : line) peak = std::max(peak, std::fabs(v));
        EXPECT_LT(peak, c.lineLimit) << c.color;
        EXPECT_LT(std::fabs(y.back()), 1e-3) << c.color;
    }
}

TEST(ElectricMistressPedal, ColourBelowOneIsLinearAndFullColourStaysBounded) {
    // Below unity the loop is linear: ten times the input writes ten times
    // the line, however loud. At 1.02 the compression bends it.
    auto lineFor = [](float color, double gain) {
        // A fresh pedal per call, and the line is returned as a copy because the pedal ends with
        // the lambda.
        auto p = prepared({0.7f, 0.8f, color, 0.0f, 0.5f});
        // Bursts of 1500 samples with pauses of equal length, so the line sees onsets and decays
        // as well as a steady tone.
        render(p, 9000, [&](int i) { return gain * std::sin(0.02 * i) * (i % 3000 < 1500 ? 1.0 : 0.0); });
        return p.core()->line;
    };
    const float belowOne = 0.98f;  // 1.02 * 0.98 < 1
    const auto quiet = lineFor(belowOne, 0.5);
    const auto loud = lineFor(belowOne, 5.0);
    // The tolerance grows with the value, since the rounding error of a linear loop scales with
    // its signal.
    for (std::size_t i = 0; i < quiet.size(); ++i) ASSERT_NEAR(loud[i], 10.0 * quiet[i], 1e-9 + 1e-9 * std::fabs(loud[i]));
    const auto fullQuiet = lineFor(1.0f, 0.5);
    const auto fullLoud = lineFor(1.0f, 5.0);
    double worst = 0.0;
    // At full colour the scaled lines have to differ somewhere, which shows that the compression
    // is really at work.
    for (std::size_t i = 0; i < fullQuiet.size(); ++i) worst = std::max(worst, std::fabs(fullLoud[i] - 10.0 * fullQuiet[i]));
    EXPECT_GT(worst, 1e-3);

    auto p = prepared({0.9f, 1.0f, 1.0f, 0.0f, 0.5f});
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    double peakLine = 0.0;
    for (int i = 0; i < 48000 * 10; ++i) {
        // Five seconds of noise, then five of silence: a loop gain above 1 could keep growing by
        // itself after the input has stopped.
        const double y = p.processSample(i < 48000 * 5 ? noise(rng) : 0.0);
        ASSERT_LE(std::fabs(y), 0.95);
        // Scans the line every 0.1 s, as doing so for each sample would cost 1444 reads every
        // time.
        if (i % 4800 == 0) {
            for (double v : p.core()->line) peakLine = std::max(peakLine, std::fabs(v));
        }
    }
    EXPECT_LT(peakLine, 100.0);
}

TEST(ElectricMistressPedal, NonFiniteInputClearsTheLine) {
    auto p = prepared({0.5f, 0.5f, 0.5f, 0.0f, 1.0f});
    render(p, 1000, [](int i) { return std::sin(0.05 * i); });
    // One infinite sample would otherwise stay in the feedback loop for good.
    EXPECT_EQ(p.processSample(std::numeric_limits<double>::infinity()), 0.0);
    for (double v : p.core()->line) ASSERT_EQ(v, 0.0);
    // Exact silence afterwards also shows that the filters around the line were emptied; a
    // remaining state would ring on.
    const auto y = render(p, 1000, [](int) { return 0.0; });
    for (double v : y) ASSERT_EQ(v, 0.0);
}

TEST(ElectricMistressPedal, ProcessAllocatesNothing) {
    vesh::dsp::PedalEffect<ElectricMistressPedal> fx("flanger", "Flanger", vesh::dsp::kFlangerParams, 5);
    fx.setParam(2, 1.0f);
    std::vector<float> l(64, 0.3f), r(64, -0.3f);
    const long n = vesh::test::countAllocations([&] {
        for (int b = 0; b < 50; ++b) {
            // Goes through all five knobs, the matrix switch included, while allocations are
            // counted.
            fx.setParam(b % 5, 0.6f);
            fx.process(l.data(), r.data(), 64);
        }
    });
    EXPECT_EQ(n, 0);
}

}  // namespace
