// How each engine splits an IR into its direct head and FFT stages.

#include <vector>

#include <gtest/gtest.h>

#include "dsp/conv/cpu_support.h"
#include "dsp/conv/fast_convolver.h"
#include "dsp/conv/std_convolver.h"

namespace {

using vesh::dsp::cab_detail::FastConvolver;
using vesh::dsp::cab_detail::StdConvolver;

TEST(StdConvolverLayout, HeadOnlyUpTo64Taps) {
    for (std::size_t length : {1u, 40u, 64u}) {
        StdConvolver c(std::vector<double>(length, 0.1));
        EXPECT_EQ(c.headLength(), static_cast<int>(length));
        EXPECT_EQ(c.tail(), nullptr);
    }
}

TEST(StdConvolverLayout, StagesAndDelaysFollowTheTapTable) {
    struct Stage {
        int block;
        int partitions;
        std::size_t delay;  // 0: no delay line
    };
    struct Case {
        std::size_t taps;
        std::vector<Stage> stages;
    };
    const Case cases[] = {
        {65, {{64, 1, 0}}},
        {128, {{64, 1, 0}}},
        {129, {{64, 1, 0}, {64, 1, 64}}},
        {320, {{64, 1, 0}, {64, 1, 64}, {128, 1, 64}}},
        {576, {{64, 1, 0}, {64, 1, 64}, {128, 1, 64}, {256, 1, 64}}},
        {577, {{64, 1, 0}, {64, 1, 64}, {128, 1, 64}, {256, 1, 64}, {512, 1, 64}}},
        {1089, {{64, 1, 0}, {64, 1, 64}, {128, 1, 64}, {256, 1, 64}, {512, 2, 64}}},
        {20000, {{64, 1, 0}, {64, 1, 64}, {128, 1, 64}, {256, 1, 64}, {512, 38, 64}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taps);
        StdConvolver conv(std::vector<double>(c.taps, 0.1));
        EXPECT_EQ(conv.headLength(), 64);
        const auto* tail = conv.tail();
        ASSERT_NE(tail, nullptr);
        ASSERT_EQ(tail->stageCount(), c.stages.size());
        for (std::size_t s = 0; s < c.stages.size(); ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(tail->stage(s).blockSize(), c.stages[s].block);
            EXPECT_EQ(tail->stage(s).partitionCount(), c.stages[s].partitions);
            const auto* delay = tail->delay(s);
            EXPECT_EQ(delay ? delay->length() : 0u, c.stages[s].delay);
        }
    }
}

TEST(FastConvolverLayout, NearStageFrom65TapsFarStageFrom1025) {
    if (!vesh::dsp::cpuSupportsFastConvolver()) GTEST_SKIP() << "CPU without AVX2/FMA";
    struct Case {
        std::size_t taps;
        int nearPartitions;  // 0: no stage
        int farPartitions;
    };
    const Case cases[] = {{1, 0, 0},     {64, 0, 0},     {65, 1, 0},      {128, 1, 0},
                          {129, 2, 0},   {512, 7, 0},    {513, 8, 0},     {1024, 15, 0},
                          {1025, 15, 1}, {1536, 15, 1},  {1537, 15, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taps);
        FastConvolver conv(std::vector<double>(c.taps, 0.1));
        const auto& engine = conv.engine();
        EXPECT_EQ(engine.nearStage() ? engine.nearStage()->partitionCount() : 0, c.nearPartitions);
        EXPECT_EQ(engine.farStage() ? engine.farStage()->partitionCount() : 0, c.farPartitions);
        if (engine.nearStage()) {
            EXPECT_EQ(engine.nearStage()->blockSize(), 64);
        }
        if (engine.farStage()) {
            EXPECT_EQ(engine.farStage()->blockSize(), 512);
        }
    }
}

}  // namespace
