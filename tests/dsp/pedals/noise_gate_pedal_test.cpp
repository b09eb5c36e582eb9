/*
 * Exercises the noise gate through its pedal interface, then as a stereo pair inside PedalEffect,
 * reading gate() to see the envelope and gain behind the output. The single 0 to 1 parameter sets
 * the threshold in decibels, and prepare supplies the sample rate that the time constants depend
 * on.
 */
#include "dsp/pedals/noise_gate_pedal.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/effects/effect_tables.h"
#include "dsp/pedals/pedal_effect.h"
#include "tests/dsp/pedals/pedal_signals.h"
#include "tests/support/alloc_counter.h"

namespace {

using vesh::dsp::detail::NoiseGatePedal;
using vesh::test::render;

constexpr double kRate = 48000.0;

TEST(NoiseGatePedal, EdgeCases) {
    struct Case {
        const char* name;
        float threshold;
        double linear;
    };
    // The control is linear in decibels, -90 + 70 * value, and then becomes an amplitude: 0.5
    // gives -55 dB, or 10^(-55/20), about 0.00178. Values outside 0 to 1 are limited before this
    // mapping.
    const Case cases[] = {
        {"threshold 0 is -90 dB", 0.0f, std::pow(10.0, -4.5)},
        {"threshold 0.5 is -55 dB", 0.5f, std::pow(10.0, -55.0 / 20.0)},
        {"threshold 1 is -20 dB", 1.0f, 0.1},
        {"NaN counts as 0", std::numeric_limits<float>::quiet_NaN(), std::pow(10.0, -4.5)},
        {"above 1 is limited", 4.0f, 0.1},
    };
    for (const auto& c : cases) {
        NoiseGatePedal p;
        // Set before prepare, so the threshold must survive the preparation that follows.
        p.setParam(0, c.threshold);
        p.prepare(kRate);
        EXPECT_NEAR(p.gate().threshold, c.linear, c.linear * 1e-12) << c.name;
        EXPECT_EQ(p.gate().releaseMs, 100.0) << c.name;
        EXPECT_EQ(p.gate().sampleRate, kRate) << c.name;
        EXPECT_EQ(p.gate().gain, 1.0) << c.name;
        EXPECT_EQ(p.numParams(), 1);
    }
}

TEST(NoiseGatePedal, OpensInAboutFiveMillisecondsAndClosesWithFifty) {
    NoiseGatePedal p;
    p.setParam(0, 0.0f);
    p.prepare(kRate);
    // The gain starts at 1 with an empty envelope, so silence starts closing it at once. One
    // second is 20 closing time constants, leaving at most about 2e-9.
    render(p, 48000, [](int) { return 0.0; });
    ASSERT_LT(p.gate().gain, 1e-6);
    // A -40 dB tone: the envelope passes -90 dB within a sample or two, then
    // the gain opens with its 5 ms time constant.
    render(p, 240, [](int i) { return 0.01 * (i % 2 == 0 ? 1.0 : -1.0); });
    EXPECT_NEAR(p.gate().gain, 1.0 - std::exp(-1.0), 0.02);
    render(p, 48000, [](int i) { return 0.01 * (i % 2 == 0 ? 1.0 : -1.0); });
    EXPECT_GT(p.gate().gain, 0.999);
    // Silence: once the envelope (100 ms) falls below the threshold the gain
    // closes by e every 2400 samples.
    int n = 0;
    // From 0.01 down to the -90 dB threshold is a factor of about 316, or 5.76 envelope time
    // constants, near 27600 samples. The limit of 480000 stops a gate that never falls below its
    // threshold from hanging the test.
    while (p.gate().envelope >= p.gate().threshold && n < 480000) {
        p.processSample(0.0);
        ++n;
    }
    const double g0 = p.gate().gain;
    render(p, 2400, [](int) { return 0.0; });
    EXPECT_NEAR(p.gate().gain / g0, std::exp(-1.0), 1e-9);
}

TEST(NoiseGatePedal, StereoChannelsGateOnTheirOwnEnvelopes) {
    vesh::dsp::PedalEffect<NoiseGatePedal> fx("noise_gate", "Noise Gate", vesh::dsp::kNoiseGateParams, 1);
    fx.setParam(0, 0.5f);
    std::vector<float> l(48000), r(48000, 0.0f);
    // The sine peaks near -14 dB, well above the -55 dB threshold, while the right channel stays
    // silent. A shared envelope would hold both gates open.
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = 0.2f * std::sin(0.05f * static_cast<float>(i));
    auto l0 = l;
    fx.process(l.data(), r.data(), 48000);
    EXPECT_GT(fx.leftPedal().gate().gain, 0.999);
    EXPECT_LT(fx.rightPedal().gate().gain, 1e-6);
    EXPECT_NEAR(l.back(), l0.back(), 1e-6);
}

TEST(NoiseGatePedal, NonFiniteInputPassesThroughAndTheGateGoesOn) {
    NoiseGatePedal p;
    p.prepare(kRate);
    render(p, 100, [](int) { return 0.3; });
    EXPECT_TRUE(std::isnan(p.processSample(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isinf(p.processSample(std::numeric_limits<double>::infinity())));
    EXPECT_EQ(p.gate().envelope, 0.0);
    EXPECT_TRUE(std::isfinite(p.gate().gain));
    EXPECT_TRUE(std::isfinite(p.processSample(0.3)));
}

TEST(NoiseGatePedal, ProcessAllocatesNothing) {
    vesh::dsp::PedalEffect<NoiseGatePedal> fx("noise_gate", "Noise Gate", vesh::dsp::kNoiseGateParams, 1);
    std::vector<float> l(64, 0.3f), r(64, 0.0f);
    // The effect and buffers are built before counting starts, so only the 50 process calls are
    // measured.
    const long n = vesh::test::countAllocations([&] {
        for (int b = 0; b < 50; ++b) fx.process(l.data(), r.data(), 64);
    });
    EXPECT_EQ(n, 0);
}

}  // namespace
