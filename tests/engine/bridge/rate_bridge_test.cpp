#include "engine/bridge/rate_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bridge/bridge_delay.h"
#include "tests/support/alloc_counter.h"

namespace vesh {
namespace {

void identity(float** in, float** out, int n) {
    std::copy(in[0], in[0] + n, out[0]);
}

// Runs the whole of input through the bridge in blocks whose lengths cycle
// through `lengths` (each capped at the bridge's block size).
std::vector<float> runBridge(RateBridge& bridge, const std::vector<float>& input, const std::vector<int>& lengths) {
    std::vector<float> output(input.size());
    size_t t = 0;
    for (size_t k = 0; t < input.size(); ++k) {
        const int want = std::min(lengths[k % lengths.size()], bridge.blockSize());
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(want), input.size() - t));
        float* in = const_cast<float*>(input.data() + t);
        float* out = output.data() + t;
        bridge.process(&in, &out, n, identity);
        t += static_cast<size_t>(n);
    }
    return output;
}

std::vector<float> testSignal(size_t length, double rate) {
    std::vector<float> x(length);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        x[i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 220.0 * t) +
                                  0.2 * std::sin(2 * std::numbers::pi * 3100.0 * t + 0.3));
    }
    return x;
}

TEST(RateBridgeTest, WorkedPhaseGridAndPrepopulation) {
    // Host rates around a 48000 Hz inner DSP: the phase steps of both
    // directions, how many inner samples the return path needs for its first
    // output, and the zeros pushed ahead of the stream to supply them.
    struct Case {
        double hostRate;
        int64_t toInnerInStep, toInnerOutStep;
        int returnPathNeeds;
        int prepopulation;
    };
    const Case cases[] = {
        {44100.0, 160, 147, 15, 27},  // gcd 300
        {8000.0, 6, 1, 20, 17},       // gcd 8000
        {96000.0, 1, 2, 14, 42},      // gcd 48000
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostRate);
        RateBridge bridge(48000.0);
        bridge.reset(c.hostRate, 512);
        EXPECT_EQ(bridge.toInner().phaseInStep(), c.toInnerInStep);
        EXPECT_EQ(bridge.toInner().phaseOutStep(), c.toInnerOutStep);
        EXPECT_EQ(bridge.toInner().phaseDivisor(), c.toInnerInStep);
        EXPECT_EQ(bridge.toHost().phaseInStep(), c.toInnerOutStep);
        EXPECT_EQ(bridge.toHost().phaseOutStep(), c.toInnerInStep);
        EXPECT_EQ(bridge.prepopulation(), c.prepopulation);

        LanczosRingResampler fresh(48000.0f, static_cast<float>(c.hostRate));
        EXPECT_EQ(fresh.inputsRequiredFor(1), c.returnPathNeeds);
    }
}

TEST(RateBridgeTest, FirstBlockOfAnyLengthIsComplete) {
    for (const int length : {1, 7, 44, 300, 512}) {
        SCOPED_TRACE(length);
        RateBridge bridge(48000.0);
        bridge.reset(44100.0, 512);
        std::vector<float> in(static_cast<size_t>(length), 0.25f);
        std::vector<float> out(static_cast<size_t>(length), -9.0f);
        float* ip = in.data();
        float* op = out.data();
        testing::internal::CaptureStderr();
        bridge.process(&ip, &op, length, identity);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The pipeline starts silent; nothing is held or filled in.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::fabs(v) < 0.3f; }));
    }
}

TEST(RateBridgeTest, MixedBlockLengthsGiveTheStreamOfEqualBlocks) {
    // All timing lives in the phase counters, so the split of the stream
    // into blocks must not change a sample. The fractional read position is
    // evaluated in double from how far the writer has run ahead, so large
    // blocks and coprime rates may round it differently: there the streams
    // agree to float rounding. The 4096 blocks of the last case carry the
    // phase counters past 2^31.
    struct Case {
        double innerRate, hostRate;
        int blockSize;
        float tolerance;
    };
    const Case cases[] = {
        {48000.0, 44100.0, 512, 0.0f},     {44100.0, 48000.0, 512, 0.0f},    {48000.0, 96000.0, 59, 0.0f},
        {48000.0, 8000.0, 34, 0.0f},       {48000.0, 768000.0, 4096, 0.0f},  {48000.0, 44100.0, 1, 0.0f},
        {44100.0, 48000.0, 4096, 1e-6f},   {700001.0, 768000.0, 4096, 1e-6f},
    };
    const std::vector<int> mixed = {1, 7, 512, 3, 4096, 2, 100, 33};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.innerRate << " inside " << c.hostRate << ", block " << c.blockSize);
        const auto input = testSignal(200000, c.hostRate);
        RateBridge equal(c.innerRate);
        equal.reset(c.hostRate, c.blockSize);
        RateBridge varying(c.innerRate);
        varying.reset(c.hostRate, c.blockSize);

        testing::internal::CaptureStderr();
        const auto a = runBridge(equal, input, {c.blockSize});
        const auto b = runBridge(varying, input, mixed);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        float worst = 0.0f;
        for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
        EXPECT_LE(worst, c.tolerance);
        // The stream is there at all (a broken phase grid gives silence).
        EXPECT_GT(*std::max_element(a.begin(), a.end()), 0.5f);
    }
}

TEST(RateBridgeTest, SineRoundTripMatchesDelayedOriginal) {
    // 1 kHz through 48000 -> 44100 -> 48000 for three seconds, long enough
    // for both rings to wrap. The bridge's true delay is not a whole number
    // of host samples (one inner sample of it is 48000 / 44100 host samples),
    // so the sub-sample rest is fitted from the output before comparing.
    const double rate = 48000.0;
    const double omega = 2 * std::numbers::pi * 1000.0 / rate;
    const int block = 512;
    const size_t length = 3 * 48000;
    std::vector<float> input(length);
    for (size_t i = 0; i < length; ++i) input[i] = static_cast<float>(0.5 * std::sin(omega * static_cast<double>(i)));

    RateBridge bridge(44100.0);
    bridge.reset(rate, block);
    const auto output = runBridge(bridge, input, {block});
    const int delay = measuredResamplerDelay(44100.0, rate, block);

    const size_t from = 4800;  // well past the start-up
    double c = 0.0, s = 0.0;
    for (size_t i = from; i < length; ++i) {
        const double phase = omega * (static_cast<double>(i) - delay);
        c += output[i] * std::cos(phase);
        s += output[i] * std::sin(phase);
    }
    const double rest = std::atan2(-c, s) / omega;
    EXPECT_LT(std::fabs(rest), 0.5) << "the measured delay is not the nearest whole sample";

    double error = 0.0, signal = 0.0;
    for (size_t i = from; i < length; ++i) {
        const double expected = 0.5 * std::sin(omega * (static_cast<double>(i) - delay - rest));
        error += (output[i] - expected) * (output[i] - expected);
        signal += expected * expected;
    }
    EXPECT_LT(10.0 * std::log10(error / signal), -60.0);
}

int impulseArrival(RateBridge& bridge, size_t length) {
    std::vector<float> input(length, 0.0f);
    input[0] = 1.0f;
    const auto output = runBridge(bridge, input, {bridge.blockSize()});
    const auto peak = std::max_element(output.begin(), output.end(), [](float a, float b) {
        return std::fabs(a) < std::fabs(b);
    });
    return static_cast<int>(peak - output.begin());
}

TEST(RateBridgeTest, ResetKeepsOrRebuildsTheDelay) {
    RateBridge reference(48000.0);
    reference.reset(44100.0, 512);
    const int delay = impulseArrival(reference, 2048);
    ASSERT_GT(delay, 20);

    // The same configuration again only clears: the impulse keeps its place.
    RateBridge same(48000.0);
    same.reset(44100.0, 512);
    runBridge(same, testSignal(5000, 44100.0), {512, 17});
    same.reset(44100.0, 512);
    EXPECT_EQ(impulseArrival(same, 2048), delay);

    // Any other configuration rebuilds, ending up like a fresh bridge.
    RateBridge moved(48000.0);
    moved.reset(8000.0, 64);
    runBridge(moved, testSignal(3000, 8000.0), {64});
    moved.reset(44100.0, 512);
    EXPECT_EQ(impulseArrival(moved, 2048), delay);
}

TEST(RateBridgeTest, ClearSilencesThePipeline) {
    RateBridge bridge(48000.0);
    bridge.reset(44100.0, 256);
    runBridge(bridge, testSignal(10000, 44100.0), {256});
    bridge.clear();
    const auto output = runBridge(bridge, std::vector<float>(4096, 0.0f), {256});
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float v) { return v == 0.0f; }));
}

TEST(RateBridgeTest, RestartPlaysLikeANewBridgeAndAllocatesNothing) {
    struct Case {
        double hostRate;
        int blockSize;
    };
    for (const Case c : {Case{44100.0, 512}, Case{8000.0, 64}, Case{96000.0, 128}}) {
        SCOPED_TRACE(c.hostRate);
        const auto input = testSignal(6000, c.hostRate);
        RateBridge fresh(48000.0);
        fresh.reset(c.hostRate, c.blockSize);
        const auto expected = runBridge(fresh, input, {c.blockSize, 13});

        RateBridge used(48000.0);
        used.reset(c.hostRate, c.blockSize);
        // An odd count leaves the phase grid off its start, which a clear keeps.
        runBridge(used, testSignal(4999, c.hostRate), {c.blockSize, 7});
        EXPECT_EQ(test::countAllocations([&] { used.restart(); }), 0);
        EXPECT_EQ(runBridge(used, input, {c.blockSize, 13}), expected);
    }
    RateBridge unconfigured(48000.0);
    unconfigured.restart();
    EXPECT_FALSE(unconfigured.configured());
}

TEST(RateBridgeTest, MixedBlocksComeOutWholeAndSayNothing) {
    RateBridge bridge(48000.0);
    bridge.reset(44100.0, 300);
    testing::internal::CaptureStderr();
    runBridge(bridge, testSignal(30000, 44100.0), {300, 1, 299, 17, 44});
    bridge.restart();
    runBridge(bridge, testSignal(3000, 44100.0), {300});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(bridge.status().shortBlocks, 0u);
    EXPECT_EQ(bridge.status().missingSamples, 0u);
}

TEST(RateBridgeTest, EqualRatesPassTheInputThroughDelayed) {
    RateBridge probe(48000.0);
    probe.reset(48000.0, 128);
    const int delay = impulseArrival(probe, 1024);
    EXPECT_EQ(probe.toInner().phaseInStep(), 1);
    EXPECT_EQ(probe.toInner().phaseOutStep(), 1);

    RateBridge bridge(48000.0);
    bridge.reset(48000.0, 128);
    const auto input = testSignal(20000, 48000.0);
    const auto output = runBridge(bridge, input, {128, 5});
    float worst = 0.0f;
    for (size_t i = static_cast<size_t>(delay); i < output.size(); ++i)
        worst = std::max(worst, std::fabs(output[i] - input[i - static_cast<size_t>(delay)]));
    EXPECT_LT(worst, 1e-6f);
}

TEST(RateBridgeTest, ResetRefusesRatesItCannotBridge) {
    struct Case {
        double innerRate, hostRate;
        int blockSize;
    };
    const Case cases[] = {
        {48000.0, 0.0, 512}, {48000.0, 0.5, 512},       {0.5, 48000.0, 512},
        {48000.0, NAN, 512}, {48000.0, INFINITY, 512}, {48000.0, 44100.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.innerRate << " inside " << c.hostRate << ", block " << c.blockSize);
        RateBridge bridge(c.innerRate);
        EXPECT_THROW(bridge.reset(c.hostRate, c.blockSize), std::runtime_error);
    }
}

TEST(RateBridgeTest, ProcessAllocatesNothing) {
    RateBridge bridge(48000.0);
    bridge.reset(44100.0, 512);
    std::vector<float> in(512, 0.1f), out(512);
    float* ip = in.data();
    float* op = out.data();
    const long allocations = test::countAllocations([&] {
        for (const int n : {512, 1, 7, 300, 512}) bridge.process(&ip, &op, n, identity);
    });
    EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace vesh
