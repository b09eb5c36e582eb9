// The far stage's spread schedule: however its products are sliced over the
// blocks, they run in one order, so the output is the same bit for bit.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/conv/cpu_support.h"
#include "dsp/conv/fast_stage.h"

namespace {

using vesh::dsp::cab_detail::FastStage;

// Plays `blocks` blocks of 512 through a stage, the products of each block
// in `slices` slices, and returns every output block end to end.
std::vector<float> play(const std::vector<float>& taps, const std::vector<float>& input, int slices) {
    constexpr int kBlock = 512;
    FastStage stage(taps.data(), static_cast<int>(taps.size()), kBlock);
    std::vector<float> out;
    for (std::size_t at = 0; at + kBlock <= input.size(); at += kBlock) {
        stage.swapOutput();
        out.insert(out.end(), stage.output(), stage.output() + kBlock);
        stage.transformBlock(input.data() + at);
        for (int s = 0; s < slices; ++s) stage.multiplySlice(s, slices);
        stage.finishBlock();
    }
    return out;
}

TEST(FastStageSlicing, AnyNumberOfSlicesGivesTheSameBits) {
    if (!vesh::dsp::cpuSupportsFastConvolver()) GTEST_SKIP() << "CPU without AVX2/FMA";
    std::vector<float> input(512 * 24);
    unsigned seed = 3;
    for (float& x : input) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    // Partition counts below, at and above the slice counts, and one that
    // no slice count divides.
    for (int taps : {512, 3000, 512 * 6, 512 * 8, 512 * 17 + 5}) {
        std::vector<float> ir(static_cast<std::size_t>(taps));
        for (int k = 0; k < taps; ++k) ir[static_cast<std::size_t>(k)] = std::exp(-k / 900.0f) * std::cos(0.37f * k);
        const std::vector<float> one = play(ir, input, 1);
        for (int slices : {6, 8, 11}) EXPECT_EQ(play(ir, input, slices), one) << taps << " taps, " << slices << " slices";
    }
}

}  // namespace
