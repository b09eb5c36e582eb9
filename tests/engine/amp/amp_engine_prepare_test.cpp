/*
 * Checks what prepare derives from a host rate and block size, and how the engine behaves at the
 * rates it supports and those it does not. The core works at 48000 Hz: other supported rates go
 * through a resampling bridge, low ones also through an anti-alias filter, and unsupported ones
 * bypass the models. The impl accessor exposes the derived sizes, while the audio tests confirm
 * them through process. The last test shows that reset brings models, bridge and filter back to
 * the state that follows prepare.
 */
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/amp/amp_engine_process.h"
#include "engine/bridge/bridge_delay.h"
#include "tests/engine/amp/amp_engine_test_models.h"
#include "tests/support/alloc_counter.h"

namespace {

using nlohmann::json;
using vesh::test::ampModel;
using vesh::test::impl;
using vesh::test::loadDocs;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(AmpEnginePrepare, WorkedNumbers) {
    // NaN and negative rates fall back to 48000. The chunk stays within 1 to 8192 and is cut so
    // that it fits 8192 core samples: at 8000 Hz that is 8192 / 6 = 1365. The core block lies
    // between 32 and 512; 512 samples at 96000 Hz make 256 core samples, and the expected block is
    // 258. The gain ramp is 30 ms of host samples, rounded: 7999 * 0.03 = 239.97 gives 240.
    struct Case {
        double rate;
        int block;
        double hostRate;
        int hostChunk, coreBlock, gainRamp;
        // The bridge is left out close to 48000 Hz: 48000.4 runs without it and 48000.6 with it.
        // Pass-through starts just outside 8000 to 768000, both ends of which are still supported.
        bool bridge, passThrough, antiAlias;
    } cases[] = {
        {44100, 512, 44100, 512, 512, 1323, true, false, false},
        {96000, 512, 96000, 512, 258, 2880, true, false, false},
        {kNaN, 0, 48000, 1, 32, 1440, false, false, false},
        {-44100, 64, 48000, 64, 64, 1440, false, false, false},
        {48000, 1024, 48000, 1024, 512, 1440, false, false, false},
        {48000.4, 512, 48000.4, 512, 512, 1440, false, false, false},
        {48000.6, 512, 48000.6, 512, 512, 1440, true, false, false},
        {32000, 512, 32000, 512, 512, 960, true, false, true},
        {40000, 16, 40000, 16, 32, 1200, true, false, false},
        // One host step never needs more than 8192 core samples.
        {8000, 8192, 8000, 1365, 512, 240, true, false, true},
        {8000, 4, 8000, 4, 32, 240, true, false, true},
        {768000, 8192, 768000, 8192, 512, 23040, true, false, false},
        {192000, 100000, 192000, 8192, 512, 5760, true, false, false},
        {7999, 512, 7999, 512, 512, 240, false, true, false},
        {768001, 512, 768001, 512, 512, 23040, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "prepare(" << c.rate << ", " << c.block << ")");
        auto engine = vesh::createAmpEngine();
        auto& core = impl(*engine);
        engine->prepare(c.rate, c.block);
        EXPECT_EQ(core.hostRate(), c.hostRate);
        EXPECT_EQ(core.hostChunk(), c.hostChunk);
        EXPECT_EQ(core.coreBlock(), c.coreBlock);
        EXPECT_EQ(core.gainRampLength(), c.gainRamp);
        EXPECT_EQ(core.hasBridge(), c.bridge);
        EXPECT_EQ(core.passThrough(), c.passThrough);
        EXPECT_EQ(core.antiAliasOn(), c.antiAlias);
        // These two lengths count core samples, so they are the same for all the host rates here:
        // 1440 is 30 ms and 1200 is 25 ms at 48000 Hz.
        EXPECT_EQ(core.knobRampLength(), 1440);
        EXPECT_EQ(core.switchLength(), 1200);
        if (c.bridge) {
            EXPECT_GE(core.bridgeBlock(), std::max(c.hostChunk, vesh::bridgeBlockSize(48000, c.rate)));
            // The delay is measured with the block size the engine really uses, so the bridge
            // block has to be read back from the core.
            EXPECT_EQ(engine->latencySamples(), vesh::measuredResamplerDelay(48000, c.rate, core.bridgeBlock()));
            EXPECT_GT(engine->latencySamples(), 0);
        } else {
            EXPECT_EQ(engine->latencySamples(), 0);
        }
    }
}

// |H| of the engine's four sections at f Hz, evaluated at 48000 Hz.
double antiAliasMagnitude(const vesh::BiquadSection* s, double f) {
    // One sample of delay at f, a unit phasor turned by -2 * pi * f / 48000. Sections run in
    // series, so their responses multiply; the leading denominator coefficient is taken as 1.
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / 48000.0);
    std::complex<double> h = 1.0;
    for (int i = 0; i < vesh::kAntiAliasSections; ++i)
        h *= (s[i].b0 + s[i].b1 * z1 + s[i].b2 * z1 * z1) / (1.0 + s[i].a1 * z1 + s[i].a2 * z1 * z1);
    return std::abs(h);
}

// The cutoffs are 0.45 of the rate, for example 0.45 * 32000 = 14400, which stays below that
// host's 16000 Hz limit.
TEST(AmpEnginePrepare, AntiAliasCutoffIsFortyFivePercentOfTheHostRate) {
    struct Case {
        double rate, cutoff;
    } cases[] = {{32000, 14400}, {8000, 3600}, {22050, 9922.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto engine = vesh::createAmpEngine();
        engine->prepare(c.rate, 256);
        const vesh::BiquadSection* s = impl(*engine).antiAlias();
        EXPECT_NEAR(antiAliasMagnitude(s, c.cutoff), std::sqrt(0.5), 1e-3) << "-3 dB at the cutoff";
        EXPECT_NEAR(antiAliasMagnitude(s, 100.0), 1.0, 1e-6);
        // 1.5 times the highest cutoff is 21600 Hz, still under the core's own limit of 24000 Hz,
        // so the response is meaningful there.
        EXPECT_LT(antiAliasMagnitude(s, 1.5 * c.cutoff), 0.05);
    }
}

// Values up to 1 in size pass unchanged. Above that the expected numbers follow 1 + tanh(|x| - 1)
// with the sign kept: 1.5 gives 1 + tanh(0.5) = 1.46212, and 1e30 reaches the ceiling of 2.
TEST(AmpEnginePrepare, SoftClipBendsLoudSamplesAndSilencesNonFiniteOnes) {
    struct Case {
        float in, out;
    } cases[] = {
        {1.5f, 1.4621172f}, {-3.0f, -1.9640276f}, {kNaNf, 0.0f}, {kInf, 0.0f}, {-kInf, 0.0f},
        {1.0f, 1.0f},       {-0.25f, -0.25f},    {1e30f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(vesh::softClip(c.in), c.out, 1e-6f);
        // This also fails for a NaN result, since comparisons with NaN are false.
        EXPECT_LE(std::fabs(vesh::softClip(c.in)), 2.0f);
    }
    EXPECT_NEAR(vesh::softClip(1.5f), 1.4621f, 5e-5f);
    EXPECT_NEAR(vesh::softClip(-3.0f), -1.9640f, 5e-5f);
}

TEST(AmpEnginePrepare, UnsupportedRatesPassTheGainedInputThroughTheClip) {
    const std::vector<float> in = {0.25f, 1.5f, -3.0f, kNaNf, kInf, -0.5f};
    for (double rate : {7999.0, 768001.0, 1.0}) {
        SCOPED_TRACE(rate);
        auto engine = vesh::createAmpEngine();
        // A model is loaded to show that it goes unheard at these rates.
        loadDocs(*engine, 0, ampModel("clean", "eco", 1), json());
        engine->prepare(rate, 512);
        std::vector<float> out(in.size());
        engine->process(in.data(), out.data(), static_cast<int>(in.size()));
        const std::vector<float> expected = {0.25f, vesh::softClip(1.5f), vesh::softClip(-3.0f), 0.0f, 0.0f, -0.5f};
        EXPECT_EQ(out, expected);
        EXPECT_EQ(engine->latencySamples(), 0);

        // The gain applies in pass-through too, and in place.
        engine->setInputGainDb(-60.0f);
        // Reset ends the 30 ms gain ramp at once. Without it, six samples would barely leave the
        // old gain, and 1.5 * 0.001 would not be reached.
        engine->reset();
        std::vector<float> buffer = in;
        engine->process(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_FLOAT_EQ(buffer[1], 1.5f * 0.001f);
    }
}

TEST(AmpEnginePrepare, AnEngineWithoutSlotsForwardsItsInput) {
    auto engine = vesh::createAmpEngine();
    const std::vector<float> in = vesh::test::guitarish(3000);
    // The length is no multiple of 700, so the last block is a short one of 200 samples, and the
    // output must still match exactly.
    EXPECT_EQ(vesh::test::render(*engine, in, 700), in);
}

TEST(AmpEnginePrepare, ResetReturnsModelsBridgeAndFilterToTheirSettledState) {
    for (double rate : {48000.0, 44100.0, 32000.0}) {
        SCOPED_TRACE(rate);
        auto engine = vesh::createAmpEngine();
        loadDocs(*engine, 0, ampModel("clean", "eco", 1), ampModel("clean", "hq", 2));
        engine->prepare(rate, 256);
        // Not a whole number of 147-sample periods: the 44100 Hz bridge ends
        // off the phase grid it started on, and reset has to restore it.
        const std::vector<float> in = vesh::test::guitarish(147 * 28 + 61, rate);
        const std::vector<float> first = vesh::test::render(*engine, in, 256);

        // Leave a knob ramp, a quality switch and a gain ramp running.
        engine->setKnob(0, 0.9f);
        engine->setQuality(1);
        engine->setInputGainDb(3.0f);
        vesh::test::render(*engine, in, 256);
        // The controls go back to their starting values so that the second rendering is
        // comparable. Each change starts a new transition, which reset must finish instead of
        // letting it leak into that rendering.
        engine->setKnob(0, 0.5f);
        engine->setQuality(0);
        engine->setInputGainDb(0.0f);
        // Reset has to work within memory that already exists, so it is counted like the audio
        // path.
        EXPECT_EQ(vesh::test::countAllocations([&] { engine->reset(); }), 0);
        EXPECT_EQ(engine->slotAt(0)->knobs.remaining, 0);
        EXPECT_EQ(impl(*engine).gainRampRemaining(), 0);

        const std::vector<float> again = vesh::test::render(*engine, in, 256);
        for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(again[i], first[i], 1e-5f) << "sample " << i;
    }
}

}  // namespace
