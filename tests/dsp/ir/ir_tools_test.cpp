#include "dsp/ir/ir_tools.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(TrimIrTail, DropsQuietEndAndFadesIt) {
    struct Case {
        const char* name;
        std::vector<double> ir;
        double threshold;
        std::size_t fade;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"all zero", {0.0, 0.0, 0.0}, 0.01, 4, {}},
        {"quiet end", {1.0, -0.5, 0.2, 0.001, -0.0005}, 0.01, 2, {1.0, -0.5 * 0.75, 0.2 * 0.25}},
        {"fade longer than the IR", {-2.0, 1.0}, 0.1, 10, {-2.0 * 0.75, 1.0 * 0.25}},
        {"no fade", {1.0, 0.5}, 0.9, 0, {1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ir = c.ir;
        vesh::dsp::trimIrTail(ir, c.threshold, c.fade);
        ASSERT_EQ(ir.size(), c.want.size());
        for (std::size_t i = 0; i < ir.size(); ++i) EXPECT_NEAR(ir[i], c.want[i], 1e-15) << i;
    }
}

TEST(ConvolveIr, MatchesDirectConvolution) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> a(300), b(1025);
    for (auto& v : a) v = dist(rng);
    for (auto& v : b) v = dist(rng);
    const auto got = vesh::dsp::convolveIr(a, b);
    ASSERT_EQ(got.size(), a.size() + b.size() - 1);
    for (std::size_t n = 0; n < got.size(); ++n) {
        double want = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (n >= i && n - i < b.size()) want += a[i] * b[n - i];
        }
        ASSERT_NEAR(got[n], want, 1e-10) << n;
    }
    EXPECT_EQ(vesh::dsp::convolveIr({1.0}, {0.5}), (std::vector<double>{0.5}));
    EXPECT_TRUE(vesh::dsp::convolveIr({}, b).empty());
    EXPECT_TRUE(vesh::dsp::convolveIr(a, {}).empty());
}

}  // namespace
