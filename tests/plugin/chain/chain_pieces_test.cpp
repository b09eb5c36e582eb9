/*
 * Checks the sample-level parts of the chain by their numbers: the soft clipper with its fade, and
 * the three-band tone stack with its gain glide. The clipper is compared with fixed values and
 * with the raised cosine that shapes its fade. The tone stack is measured by running a signal
 * through it and comparing energies.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/chain/raised_cosine.h"
#include "plugin/chain/soft_clip.h"
#include "plugin/chain/tone_stack.h"

namespace {

using OlvarenVesh::applySoftClip;
using OlvarenVesh::softClipSample;
using OlvarenVesh::ToneStack;

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SoftClip, KeepsFiniteSamplesBelowTwo) {
    struct Case {
        float in;
        float out;
    };
    // Up to 1 in size a sample is unchanged; above that the result is 1 + tanh(|x| - 1) with the
    // sign kept, so 3 gives 1 + tanh(2) = 1.9640276. Infinities become 0, while NaN passes
    // through.
    const Case cases[] = {{3.0f, 1.9640276f}, {-3.0f, -1.9640276f}, {0.9f, 0.9f},  {1.0f, 1.0f},
                          {-1.0f, -1.0f},     {kInf, 0.0f},         {-kInf, 0.0f}, {1e30f, 2.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(softClipSample(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(softClipSample(std::numeric_limits<float>::quiet_NaN())));

    std::vector<float> block = {3.0f, -kInf, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    float fade = 1.0f;
    applySoftClip(block.data(), 4, fade, 1.0f, 1.0f / 960.0f);
    EXPECT_FLOAT_EQ(block[0], 1.9640276f);
    EXPECT_EQ(block[1], 0.0f);
    EXPECT_TRUE(std::isnan(block[2]));
    EXPECT_EQ(block[3], 0.5f);
}

TEST(SoftClip, FadesInOverItsStepsAndIsTransparentWhenOff) {
    const float step = 1.0f / 960.0f;
    std::vector<float> block(1000, 3.0f);
    float fade = 0.0f;
    applySoftClip(block.data(), 1000, fade, 1.0f, step);
    EXPECT_EQ(fade, 1.0f);
    // The fade moves before the first sample is mixed, so block[0] has weight raisedCosine(1/960)
    // and block[479], at step 480 of 960, has weight one half.
    EXPECT_NEAR(block[0], 3.0 + OlvarenVesh::raisedCosine(1.0 / 960.0) * (1.9640276 - 3.0), 1e-5);
    EXPECT_NEAR(block[479], 3.0 + 0.5 * (1.9640276 - 3.0), 1e-3);
    EXPECT_FLOAT_EQ(block[999], 1.9640276f);

    // With fade and target both 0 even an infinity stays, since replacing it is part of the
    // clipping.
    std::vector<float> off(8, 5.0f);
    off[3] = kInf;
    fade = 0.0f;
    applySoftClip(off.data(), 8, fade, 0.0f, step);
    EXPECT_EQ(off[0], 5.0f);
    EXPECT_EQ(off[3], kInf);
}

// Steady-state gain in dB of the stack for a sine (or DC when hz is 0, the
// alternating signal when hz is half the rate), measured after a second.
double steadyGainDb(ToneStack& tone, double hz, double rate) {
    std::vector<float> x(static_cast<size_t>(rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = hz == 0.0 ? 0.25f : static_cast<float>(0.25 * std::cos(2.0 * M_PI * hz * i / rate));
    const auto in = x;
    tone.process(x.data(), static_cast<int>(x.size()));
    double sumIn = 0.0, sumOut = 0.0;
    // Sums only the second half, so the filters' settling does not count; at 48000 Hz that is
    // samples 24000 to 47999.
    for (size_t i = x.size() / 2; i < x.size(); ++i) {
        sumIn += static_cast<double>(in[i]) * in[i];
        sumOut += static_cast<double>(x[i]) * x[i];
    }
    return 10.0 * std::log10(sumOut / sumIn);
}

TEST(ToneStack, BandsReachTheirGainWhereTheFiltersAreExact) {
    // A low shelf's gain is exact at DC, a high shelf's at half the rate,
    // a peak's at its centre.
    struct Case {
        double bass, middle, treble, hz, expectedDb;
    };
    const Case cases[] = {
        {10, 0, 0, 0.0, 10.0}, {-10, 0, 0, 0.0, -10.0}, {0, -10, 0, 425.0, -10.0},
        {0, 6, 0, 425.0, 6.0}, {0, 0, 10, 24000.0, 10.0},
    };
    for (const Case& c : cases) {
        ToneStack tone;
        tone.setSampleRate(48000);
        tone.setTargets(c.bass, c.middle, c.treble);
        tone.reset();
        EXPECT_NEAR(steadyGainDb(tone, c.hz, 48000), c.expectedDb, 0.02) << c.bass << " " << c.middle << " " << c.treble;
    }
}

TEST(ToneStack, FlatPassesUnchangedAndGlidesSnapToTheTarget) {
    ToneStack tone;
    tone.setSampleRate(48000);
    tone.reset();
    std::vector<float> x = {0.1f, -0.7f, 1e-3f, 3.0f};
    const auto in = x;
    tone.process(x.data(), 4);
    EXPECT_EQ(x, in);

    tone.setTargets(10, 0, -4);
    std::vector<float> block(24000, 0.1f);  // 0.5 s: the glide ends well before
    tone.process(block.data(), static_cast<int>(block.size()));
    // Compared exactly on purpose: the glide has to land on its target, not just come close.
    EXPECT_EQ(tone.currentGain(0), 10.0);
    EXPECT_EQ(tone.currentGain(2), -4.0);
    EXPECT_NEAR(block.back(), 0.1 * std::pow(10.0, 0.5), 1e-4);  // DC through the +10 dB shelf
}

}  // namespace
