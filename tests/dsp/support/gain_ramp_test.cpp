#include "dsp/support/gain_ramp.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vesh::dsp::GainRamp;

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(GainRamp, LandsExactlyOnItsTarget) {
    GainRamp ramp;
    ramp.rampTo(0.5f, 4);
    std::vector<float> x(8, 1.0f);
    ramp.process(x.data(), x.data(), 8);
    const std::vector<float> expected = {0.875f, 0.75f, 0.625f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(x, expected);
    ramp.rampTo(0.5f, 4);  // the same target: nothing to ramp
    EXPECT_EQ(ramp.remaining(), 0);

    ramp.set(1.0f);
    std::vector<float> in = {0.1f, -0.2f, kInf};
    std::vector<float> out(3);
    ramp.process(in.data(), out.data(), 3);
    EXPECT_EQ(out, in);
}

// The engine steps the ramp per sample, the chain per block and the
// processor's output both channels at once: all must give the same gains
// wherever the blocks split a ramp, also one retargeted halfway and one of no
// length.
TEST(GainRamp, BlocksOfAnySizeGiveTheGainsOfSingleSteps) {
    struct Case {
        int length;
        std::vector<int> blocks;
    };
    const Case cases[] = {{7, {1, 2, 3, 20}}, {30, {16, 16}}, {0, {5}}, {-3, {1, 4}}, {1440, {64, 1000, 1000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        GainRamp stepped, blocked, stereo;
        for (GainRamp* r : {&stepped, &blocked, &stereo}) r->rampTo(3.0f, c.length);
        int done = 0;
        for (int size : c.blocks) {
            if (done >= c.length / 2 && done < c.length / 2 + size)
                for (GainRamp* r : {&stepped, &blocked, &stereo}) r->rampTo(0.25f, c.length);
            std::vector<float> in(static_cast<std::size_t>(size), 0.5f), out(in.size());
            std::vector<float> left(in.size(), 0.5f), right(in.size(), -2.0f);
            blocked.process(in.data(), out.data(), size);
            stereo.processStereo(left.data(), right.data(), size);
            for (int i = 0; i < size; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const float g = stepped.next();
                ASSERT_EQ(out[k], 0.5f * g) << done + i;
                ASSERT_EQ(left[k], 0.5f * g) << done + i;
                ASSERT_EQ(right[k], -2.0f * g) << done + i;
            }
            done += size;
        }
        for (const GainRamp* r : {&blocked, &stereo}) {
            EXPECT_EQ(r->gain(), stepped.gain());
            EXPECT_EQ(r->remaining(), stepped.remaining());
        }
    }
}

}  // namespace
