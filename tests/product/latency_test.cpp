// The latency the plug-in reports is the delay it has: an impulse through
// the amp (cabinet off) comes out where getLatencySamples says.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/product/bundle_fixture.h"

namespace vesh::product {
namespace {

TEST(Latency, AnImpulseThroughTheAmpComesOutWhereTheReportedLatencySays) {
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        HostSetup setup;
        setup.rate = rate;
        setup.params = {{400, 0.0}};  // cabinet off; amp on and gate off are the defaults
        auto plugin = openInstance(setup);
        ASSERT_TRUE(plugin);
        // Two impulses, one sample apart in parity: the bridge of 96 kHz keeps
        // every other sample on its way to 48 kHz and may drop a lone one.
        // Small enough for the amp's saturation to stay nearly linear.
        const int spacing = static_cast<int>(rate / 10);
        const int at[2] = {spacing, 2 * spacing + 1};
        std::vector<float> input(static_cast<std::size_t>(3 * spacing + 1), 0.0f);
        for (int a : at) input[static_cast<std::size_t>(a)] = 0.02f;
        const Stereo out = play(*plugin, input, setup.block);
        const int reported = static_cast<int>(plugin->latencySamples());
        plugin->close();

        int measured = 0;
        float strongest = 0.0f;
        for (int a : at) {
            for (int i = a; i < a + spacing - 1; ++i) {
                const float v = std::fabs(out.left[static_cast<std::size_t>(i)]);
                if (v > strongest) {
                    strongest = v;
                    measured = i - a;
                }
            }
        }
        ASSERT_GT(strongest, 1e-4f) << "no impulse came out";
        EXPECT_NEAR(measured, reported, 1) << "measured " << measured << ", reported " << reported;
        std::printf("%.0f Hz: measured %d, reported %d samples\n", rate, measured, reported);
    }
}

// A host rate with a fraction (as some audio interfaces report theirs) is
// bridged at its exact ratio, with nothing on stderr.
TEST(Latency, AFractionalHostRateIsBridgedQuietly) {
    HostSetup setup;
    setup.rate = 44100.5;
    testing::internal::CaptureStderr();
    auto plugin = openInstance(setup);
    ASSERT_TRUE(plugin);
    const Stereo out = play(*plugin, sine(220.0, 0.1f, 4410, setup.rate), setup.block);
    const int reported = static_cast<int>(plugin->latencySamples());
    plugin->close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NEAR(reported, 29, 1);
    float peak = 0.0f;
    for (float v : out.left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
}

}  // namespace
}  // namespace vesh::product
