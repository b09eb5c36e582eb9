/*
 * Fades from a constant 0 to a constant 1, so each output sample is the incoming model's weight,
 * and then checks that the incoming model has become the current one.
 */
#include "engine/amp/slot_crossfade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vesh {
namespace {

TEST(SlotCrossfade, RaisedCosineAcrossStepsThenTheIncomingPlays) {
    SlotCrossfade x;
    x.setLength(100);
    x.play({0, ModelQuality::Eco});
    x.begin({1, ModelQuality::Hq});
    const std::vector<float> from(32, 0.0f), to(32, 1.0f);
    std::vector<float> out(32);
    int pos = 0;
    while (x.switching()) {
        // The blocks are 32, 32, 32 and 4 samples, so out[3] ends up holding sample 99, where the
        // weight reaches 1.
        const int k = std::min(32, x.left());
        x.mix(from.data(), to.data(), out.data(), k);
        for (int j = 0; j < k; ++j)
            ASSERT_NEAR(out[j], 0.5 - 0.5 * std::cos(std::numbers::pi * (pos + j + 1) / 100.0), 1e-6) << pos + j;
        pos += k;
        x.finishIfDone();
    }
    EXPECT_EQ(pos, 100);
    EXPECT_EQ(out[3], 1.0f) << "the last sample is the incoming model alone";
    EXPECT_TRUE((x.current() == ModelRef{1, ModelQuality::Hq}));
    EXPECT_EQ(x.incoming().slot, -1);
    x.restart();
    EXPECT_EQ(x.current().slot, -1);
}

}  // namespace
}  // namespace vesh
