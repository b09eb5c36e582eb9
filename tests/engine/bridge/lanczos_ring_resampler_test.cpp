#include "engine/bridge/lanczos_ring_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/bridge/lanczos_kernel.h"

namespace vesh {
namespace {

// Written out here rather than taken from the library: sinc(x) * sinc(x / 12).
double referenceWeight(double x) {
    const auto sinc = [](double v) { return v == 0.0 ? 1.0 : std::sin(std::numbers::pi * v) / (std::numbers::pi * v); };
    return sinc(x) * sinc(x / 12.0);
}

TEST(LanczosKernelTest, RowsSampleTheWindowedSinc) {
    const LanczosKernel& k = lanczosKernel();
    for (const int t : {0, 1, 2048, 4096, 8191, 8192}) {
        SCOPED_TRACE(t);
        double sum = 0.0;
        for (int j = 0; j < LanczosKernel::kTaps; ++j) {
            const double x = j - 12 + t / 8192.0;
            EXPECT_NEAR(k.taps[t][j], referenceWeight(x), 1e-7);
            sum += k.taps[t][j];
        }
        // Close to unit gain at every offset: DC passes unchanged.
        EXPECT_NEAR(sum, 1.0, 2e-4);
    }
    EXPECT_EQ(k.taps[0][12], 1.0f);
    EXPECT_EQ(k.taps[8192][11], 1.0f);
    for (int j = 0; j < LanczosKernel::kTaps; ++j) {
        EXPECT_EQ(k.delta[100][j], k.taps[101][j] - k.taps[100][j]);
        EXPECT_EQ(k.delta[8192][j], k.delta[0][j]);
    }
    EXPECT_EQ(&lanczosKernel(), &k);
}

TEST(LanczosRingResamplerTest, FractionalRatesKeepTheirExactRatioQuietly) {
    struct Case {
        float in, out;
        int64_t inStep, outStep;  // out and in scaled to whole numbers, over their gcd
    };
    const Case cases[] = {
        {44100.5f, 48000.0f, 96000, 88201},
        {48000.0f, 44100.25f, 176401, 192000},
        {44100.0f, 48000.0f, 160, 147},
        // 2^-8 is the finest step a float near 44100 has.
        {44100.1f, 48000.0f, 6144000, 5644813},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        testing::internal::CaptureStderr();
        LanczosRingResampler r(c.in, c.out);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(r.phaseInStep(), c.inStep);
        EXPECT_EQ(r.phaseDivisor(), c.inStep);
        EXPECT_EQ(r.phaseOutStep(), c.outStep);
    }
    // Near the top of the range a fractional rate is rounded rather than
    // scaled past what the counters hold.
    LanczosRingResampler top(2147483520.0f, 1.5f);
    EXPECT_LE(top.phaseOutStep(), 2147483647);
}

TEST(LanczosRingResamplerTest, OutputsNeedThirteenInputsOfLookAhead) {
    // 1:1 makes the look-ahead count directly: with n inputs pushed, exactly
    // n - 13 outputs are ready, and inputsRequiredFor says how many more
    // inputs the next one needs.
    LanczosRingResampler r(48000.0f, 48000.0f);
    std::vector<float> in(40, 1.0f), out(40);
    EXPECT_EQ(r.inputsRequiredFor(1), 15);
    r.push(in.data(), 13);
    EXPECT_EQ(r.pop(out.data(), 40), 0);
    r.push(in.data(), 1);
    EXPECT_EQ(r.inputsRequiredFor(1), 1);
    EXPECT_EQ(r.pop(out.data(), 40), 1);
    r.push(in.data(), 20);
    EXPECT_EQ(r.inputsRequiredFor(5), 0);
    EXPECT_EQ(r.pop(out.data(), 5), 5);
    EXPECT_EQ(r.pop(out.data(), 40), 15);
}

TEST(LanczosRingResamplerTest, CountersHoldLargeCoprimeBlocks) {
    // 768000 -> 700001 Hz: the rates share no factor, so one input advances
    // the counter by 700001 and a 4096-sample block by more than 2^31.
    LanczosRingResampler r(768000.0f, 700001.0f);
    ASSERT_EQ(r.phaseInStep(), 700001);
    std::vector<float> in(4096, 0.5f), out(4096);
    r.push(in.data(), 4096);
    EXPECT_GT(r.phaseIn(), int64_t{std::numeric_limits<int32_t>::max()});
    EXPECT_EQ(r.inputsRequiredFor(1), 0);
    // Output j needs (4096 - 13) * 700001 > j * 768000, so j runs to 3721.
    EXPECT_EQ(r.pop(out.data(), 4096), 3722);
    EXPECT_NEAR(out[3000], 0.5f, 1e-3f);
    EXPECT_GT(r.inputsRequiredFor(4096), 4096);
}

TEST(LanczosRingResamplerTest, SineSurvivesTheRingWrap) {
    // Well over one ring length of 44100 -> 48000, compared with the exact
    // sine at each output's position on the phase grid: output j lies one
    // input sample before input j * 147 / 160.
    const double inRate = 44100.0, outRate = 48000.0;
    const double freq = 1000.0;
    LanczosRingResampler r(static_cast<float>(inRate), static_cast<float>(outRate));
    const int block = 1000;
    std::vector<float> in(block), out(2 * block);
    int64_t pushed = 0, popped = 0;
    double worst = 0.0;
    while (pushed < 3 * LanczosRingResampler::kRingSize) {
        for (int i = 0; i < block; ++i)
            in[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * freq * static_cast<double>(pushed + i) / inRate));
        r.push(in.data(), block);
        pushed += block;
        const int got = r.pop(out.data(), 2 * block);
        for (int j = 0; j < got; ++j, ++popped) {
            const double position = static_cast<double>(popped) * 147.0 / 160.0 - 1.0;
            if (position < 20.0) continue;
            const double expected = 0.5 * std::sin(2 * std::numbers::pi * freq * position / inRate);
            worst = std::max(worst, std::fabs(out[j] - expected));
        }
        r.renormalise();
    }
    EXPECT_LT(worst, 5e-4);
    EXPECT_LT(r.writeIndex(), LanczosRingResampler::kRingSize);
}

}  // namespace
}  // namespace vesh
