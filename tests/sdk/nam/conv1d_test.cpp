#include "sdk/nam/conv1d.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/nam/conv1x1.h"
#include "tests/support/seeded_values.h"

namespace {

using vesh::test::randomValues;

// Straight from the file layout: per group, per output row, per input column, taps oldest first; biases.
std::vector<float> naiveConv(const std::vector<float>& w, const std::vector<float>& x, int in, int out, int k, int dil,
                             int groups, bool bias, int frames) {
    const int gi = in / groups, go = out / groups;
    const size_t biasAt = static_cast<size_t>(groups) * go * gi * k;
    std::vector<float> y(static_cast<size_t>(out) * frames, 0.0f);
    for (int t = 0; t < frames; ++t)
        for (int g = 0; g < groups; ++g)
            for (int r = 0; r < go; ++r) {
                double acc = bias ? w[biasAt + static_cast<size_t>(g * go + r)] : 0.0;
                for (int c = 0; c < gi; ++c)
                    for (int tap = 0; tap < k; ++tap) {
                        const int src = t - (k - 1 - tap) * dil;
                        if (src < 0) continue;
                        const size_t wi = ((static_cast<size_t>(g) * go + r) * gi + c) * k + tap;
                        acc += static_cast<double>(w[wi]) * x[static_cast<size_t>(src) * in + g * gi + c];
                    }
                y[static_cast<size_t>(t) * out + g * go + r] = static_cast<float>(acc);
            }
    return y;
}

struct ConvCase {
    int in, out, kernel, dilation, groups;
    bool bias;
    std::vector<int> chunks;  // block sizes fed in turn
};

TEST(Conv1D, MatchesNaiveConvolutionInAnyChunking) {
    const std::vector<ConvCase> cases = {
        {1, 1, 1, 1, 1, false, {40}},
        {3, 5, 3, 2, 1, true, {1, 7, 32}},
        {16, 16, 3, 8, 1, true, {64, 64}},
        {6, 4, 2, 1, 2, true, {5, 5, 30}},          // grouped
        {4, 4, 3, 5, 4, false, {9, 31}},            // depthwise
        {3, 9, 6, 7, 3, true, {100}},               // long kernel, rewinds the history ring
        {2, 3, 2, 300, 1, true, {512, 512, 512}},  // dilation beyond one block
        {1, 2, 3, 700, 1, true, std::vector<int>(25, 100)},  // history longer than the ring's spare room
        {16, 8, 1, 1, 1, false, {64, 7, 64}},                // a WaveNet array's head rechannel
        {8, 1, 1, 1, 1, true, {3, 64}},
    };
    // processPointwise plays kernels of 1 without a history and falls back to process for the others.
    for (bool pointwise : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE("in " + std::to_string(c.in) + " out " + std::to_string(c.out) + " k " + std::to_string(c.kernel) +
                         " d " + std::to_string(c.dilation) + " g " + std::to_string(c.groups) +
                         (pointwise ? " pointwise" : ""));
            nam::Conv1D conv(c.in, c.out, c.kernel, c.bias, c.dilation, c.groups);
            const auto w = randomValues(static_cast<size_t>(conv.numWeights()), 1, -1.0f, 1.0f);
            auto it = w.cbegin();
            conv.setWeights(it);
            ASSERT_EQ(it, w.cend());
            int maxChunk = 0, frames = 0;
            for (int n : c.chunks) maxChunk = std::max(maxChunk, n), frames += n;
            conv.setMaxBufferSize(maxChunk);
            const auto x = randomValues(static_cast<size_t>(c.in) * frames, 2, -1.0f, 1.0f);
            const auto expected = naiveConv(w, x, c.in, c.out, c.kernel, c.dilation, c.groups, c.bias, frames);
            int t0 = 0;
            for (int n : c.chunks) {
                const Eigen::Map<const Eigen::MatrixXf> chunk(x.data() + static_cast<size_t>(t0) * c.in, c.in, n);
                if (pointwise)
                    conv.processPointwise(chunk, n);
                else
                    conv.process(chunk, n);
                for (int t = 0; t < n; ++t)
                    for (int r = 0; r < c.out; ++r)
                        ASSERT_NEAR(conv.output()(r, t), expected[static_cast<size_t>(t0 + t) * c.out + r], 1e-4f)
                            << "frame " << t0 + t << " row " << r;
                t0 += n;
            }
        }
}

TEST(Conv1D, SizingForABlockClearsTheHistory) {
    nam::Conv1D conv(2, 2, 3, false, 4, 1);
    const auto w = randomValues(static_cast<size_t>(conv.numWeights()), 3, -1.0f, 1.0f);
    auto it = w.cbegin();
    conv.setWeights(it);
    conv.setMaxBufferSize(16);
    const auto x = randomValues(32, 4, -1.0f, 1.0f);
    conv.process(Eigen::Map<const Eigen::MatrixXf>(x.data(), 2, 16), 16);
    const Eigen::MatrixXf first = conv.output().leftCols(16);
    conv.process(Eigen::Map<const Eigen::MatrixXf>(x.data(), 2, 16), 16);  // history now non-zero
    conv.setMaxBufferSize(16);
    conv.process(Eigen::Map<const Eigen::MatrixXf>(x.data(), 2, 16), 16);
    EXPECT_EQ(conv.output().leftCols(16), first);
}

TEST(Conv1D, RestoredSnapshotGivesTheSameNextOutputs) {
    for (int kernel : {1, 3}) {
        nam::Conv1D conv(3, 2, kernel, true, 6, 1);
        const auto w = randomValues(static_cast<size_t>(conv.numWeights()), 5, -1.0f, 1.0f);
        auto it = w.cbegin();
        conv.setWeights(it);
        conv.setMaxBufferSize(8);
        // A constant input settles the history to one column, which the snapshot keeps.
        const float settled[3] = {0.25f, -0.5f, 0.75f};
        for (int i = 0; i < 40; ++i) conv.processFrame(settled);
        conv.snapshotHistory();
        ASSERT_TRUE(conv.hasSnapshot());
        EXPECT_FLOAT_EQ(conv.settledColumn()(1), -0.5f);

        const auto x = randomValues(3 * 24, 6, -1.0f, 1.0f);
        auto run = [&] {
            Eigen::MatrixXf out(2, 24);
            for (int b = 0; b < 3; ++b) {
                conv.process(Eigen::Map<const Eigen::MatrixXf>(x.data() + b * 3 * 8, 3, 8), 8);
                out.middleCols(b * 8, 8) = conv.output().leftCols(8);
            }
            return out;
        };
        const Eigen::MatrixXf a = run();
        conv.restoreHistory();
        const Eigen::MatrixXf b = run();
        EXPECT_EQ(a, b) << "kernel " << kernel;
    }
}

TEST(Conv1x1, GroupedProductMatchesNaive) {
    struct Case {
        int in, out, groups;
        bool bias;
    };
    for (const Case c : {Case{1, 3, 1, false}, Case{6, 4, 2, true}, Case{5, 5, 5, true}, Case{17, 9, 1, true}}) {
        nam::Conv1x1 conv(c.in, c.out, c.bias, c.groups);
        const auto w = randomValues(static_cast<size_t>(conv.numWeights()), 7, -1.0f, 1.0f);
        auto it = w.cbegin();
        conv.setWeights(it);
        ASSERT_EQ(it, w.cend());
        conv.setMaxBufferSize(13);
        const auto x = randomValues(static_cast<size_t>(c.in) * 13, 8, -1.0f, 1.0f);
        conv.process(Eigen::Map<const Eigen::MatrixXf>(x.data(), c.in, 13), 13);
        const auto expected = naiveConv(w, x, c.in, c.out, 1, 1, c.groups, c.bias, 13);
        for (int t = 0; t < 13; ++t)
            for (int r = 0; r < c.out; ++r) EXPECT_NEAR(conv.output()(r, t), expected[static_cast<size_t>(t) * c.out + r], 1e-5f);
    }
}

TEST(Convolutions, RefuseBadGroupCounts) {
    struct Case {
        int in, out, groups;
        std::string message;
    };
    const std::vector<Case> cases = {
        {4, 4, 0, "numGroups must be at least 1 (got 0)"},
        {4, 4, -2, "numGroups must be at least 1 (got -2)"},
        {6, 4, 4, "in_channels (6) must be divisible by numGroups (4)"},
        {4, 6, 4, "out_channels (6) must be divisible by numGroups (4)"},
    };
    for (const auto& c : cases) {
        try {
            nam::Conv1D conv(c.in, c.out, 3, true, 1, c.groups);
            ADD_FAILURE() << "Conv1D accepted groups " << c.groups;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_THROW(nam::Conv1x1(c.in, c.out, true, c.groups), std::invalid_argument);
    }
}

}  // namespace
