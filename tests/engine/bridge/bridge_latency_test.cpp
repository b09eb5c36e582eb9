#include "engine/bridge/bridge_delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/bridge/rate_bridge.h"

namespace vesh {
namespace {

void identity(float** in, float** out, int n) {
    std::copy(in[0], in[0] + n, out[0]);
}

// Lag in host samples of a tone of `hz` through a fresh bridge, from its
// phase over the second half of `seconds`: an independent measurement whose
// tone can be slow enough to be unambiguous for any delay under test.
double toneLag(double innerRate, double hostRate, int block, double hz, double seconds) {
    RateBridge bridge(innerRate);
    bridge.reset(hostRate, block);
    const auto total = static_cast<long>(seconds * hostRate);
    const double w = 2 * std::numbers::pi * hz / hostRate;
    std::vector<float> in(static_cast<size_t>(block)), out(static_cast<size_t>(block));
    float* ip = in.data();
    float* op = out.data();
    double c = 0.0, s = 0.0;
    for (long t = 0; t < total; t += block) {
        const int n = static_cast<int>(std::min<long>(block, total - t));
        for (int i = 0; i < n; ++i) in[i] = static_cast<float>(std::sin(w * static_cast<double>(t + i)));
        bridge.process(&ip, &op, n, identity);
        for (int i = 0; i < n; ++i) {
            if (t + i < total / 2) continue;
            c += std::cos(w * static_cast<double>(t + i)) * out[i];
            s += std::sin(w * static_cast<double>(t + i)) * out[i];
        }
    }
    double phase = std::atan2(-c, s);
    if (phase < 0) phase += 2 * std::numbers::pi;
    return phase / w;
}

TEST(BridgeLatencyTest, BridgeBlockSizes) {
    struct Case {
        double innerRate, hostRate;
        int expected;
    };
    const Case cases[] = {
        {48000.0, 8000.0, 34},  {48000.0, 44100.0, 44},  {48000.0, 96000.0, 59},
        {48000.0, 768000.0, 255}, {1000.0, 768000.0, 10784},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bridgeBlockSize(c.innerRate, c.hostRate), c.expected) << c.innerRate << " at " << c.hostRate;
        RateBridge bridge(c.innerRate);
        bridge.reset(c.hostRate, c.expected);
        EXPECT_GT(c.expected, bridge.prepopulation());
    }
}

TEST(BridgeLatencyTest, MeasuredDelayIsWhereAnImpulseArrives) {
    // Pairs whose resampling ratio is not integral: there an impulse always
    // reaches the inner grid. The last one has coprime rates.
    struct Case {
        double innerRate, hostRate;
    };
    const Case cases[] = {{48000.0, 44100.0}, {44100.0, 48000.0}, {48000.0, 8000.0}, {48000.0, 22050.0},
                          {700001.0, 768000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.innerRate << " inside " << c.hostRate);
        const int block = std::max(bridgeBlockSize(c.innerRate, c.hostRate), 512);
        const int delay = measureBridgeDelay(c.innerRate, c.hostRate, block);

        RateBridge bridge(c.innerRate);
        bridge.reset(c.hostRate, block);
        std::vector<float> in(static_cast<size_t>(block), 0.0f), out(static_cast<size_t>(block));
        in[0] = 1.0f;
        float* ip = in.data();
        float* op = out.data();
        int peakAt = -1;
        float peak = 0.0f;
        for (int b = 0; b < 4; ++b) {
            bridge.process(&ip, &op, block, identity);
            for (int i = 0; i < block; ++i)
                if (std::fabs(out[i]) > peak) peak = std::fabs(out[i]), peakAt = b * block + i;
            in[0] = 0.0f;
        }
        EXPECT_GT(peak, 0.1f);
        EXPECT_NEAR(peakAt, delay, 1);
    }
}

TEST(BridgeLatencyTest, MeasurementDoesNotDependOnBlockSize) {
    // A quarter second at 44100 Hz is 11025 samples, not a whole number of
    // chunks for any of these; a block of 1 also exercises pre-population
    // into buffers smaller than it.
    const int expected = measureBridgeDelay(48000.0, 44100.0, 512);
    for (const int block : {1, 7, 100, 256, 1000, 4096})
        EXPECT_EQ(measureBridgeDelay(48000.0, 44100.0, block), expected) << block;
}

TEST(BridgeLatencyTest, LowInnerRateLagBeyondOneTonePeriod) {
    // Around a 1000 Hz model at 768000 Hz the bridge lags by more than the
    // 7680 samples of one 100 Hz period; a 10 Hz tone has room for it.
    const int block = bridgeBlockSize(1000.0, 768000.0);
    const int delay = measureBridgeDelay(1000.0, 768000.0, block);
    EXPECT_GT(delay, 7680);
    EXPECT_NEAR(delay, toneLag(1000.0, 768000.0, block, 10.0, 1.0), 1.0);

    const int usual = measureBridgeDelay(48000.0, 96000.0, 512);
    EXPECT_NEAR(usual, toneLag(48000.0, 96000.0, 512, 100.0, 0.25), 0.5);
}

TEST(BridgeLatencyTest, MeasurementLeavesOutTheStartUp) {
    // Low model rates at high host rates lag by hundreds of samples: the
    // silent start of the output would pull a phase taken over the whole run
    // by more than a sample.
    struct Case {
        double innerRate, hostRate;
    };
    for (const Case c : {Case{16000.0, 768000.0}, Case{16000.0, 384000.0}, Case{22050.0, 768000.0}}) {
        SCOPED_TRACE(testing::Message() << c.innerRate << " inside " << c.hostRate);
        const int block = std::max(bridgeBlockSize(c.innerRate, c.hostRate), 512);
        EXPECT_NEAR(measureBridgeDelay(c.innerRate, c.hostRate, block),
                    toneLag(c.innerRate, c.hostRate, block, 100.0, 1.0), 0.5);
    }
}

TEST(BridgeLatencyTest, CaptureLatencyIsZeroWithoutABridge) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double modelRate, hostRate;
        bool arbitrary;
    };
    const Case cases[] = {
        {48000.0, 7999.9, false},   {48000.0, 768000.1, false}, {48000.0, nan, false},  {48000.0, inf, false},
        {0.0, 44100.0, false},      {-48000.0, 44100.0, false}, {nan, 44100.0, false},  {inf, 44100.0, false},
        {0.25, 44100.0, false},     {48000.0, 44100.0, true},   {48000.0, 48000.4, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureLatency(c.modelRate, c.hostRate, c.arbitrary), 0)
            << c.modelRate << " at " << c.hostRate << (c.arbitrary ? " (arbitrary)" : "");
}

TEST(BridgeLatencyTest, CaptureLatencyIsTheMeasuredBridgeDelay) {
    struct Case {
        double modelRate, hostRate;
    };
    const Case cases[] = {{44100.0, 48000.0}, {48000.0, 8000.0}, {48000.0, 48000.6}, {96000.0, 768000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modelRate << " at " << c.hostRate);
        const int latency = captureLatency(c.modelRate, c.hostRate, false);
        EXPECT_GT(latency, 0);
        EXPECT_EQ(latency, measureBridgeDelay(c.modelRate, c.hostRate,
                                              std::max(bridgeBlockSize(c.modelRate, c.hostRate), 512)));
    }
}

}  // namespace
}  // namespace vesh
