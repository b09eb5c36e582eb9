// The kernels specialised for common shapes: which models get them, that they play exactly what the
// generic path plays on shapes the shared captures do not cover, and the AVX2 tanh's error bound.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/nam/activations.h"
#include "sdk/nam/dense_kernel.h"
#include "sdk/nam/fast_kernels.h"
#include "sdk/nam/model_factory.h"
#include "sdk/nam/slimmable.h"
#include "sdk/nam/wavenet.h"
#include "sdk/nam/wavenet_config.h"
#include "tests/sdk/nam/architecture_fixtures.h"
#include "tests/sdk/nam/nam_test_data.h"

namespace {

using nlohmann::json;

using nam::KernelPath;

// Built with the kernel path capped at `cap`.
std::unique_ptr<nam::DSP> build(const json& doc, KernelPath cap) {
    setenv("VESH_NAM_KERNELS", nam::kernelPathName(cap), 1);
    auto dsp = nam::createDsp(doc, {.prewarmOnReset = true});
    unsetenv("VESH_NAM_KERNELS");
    return dsp;
}

// The specialised paths this CPU has.
std::vector<KernelPath> fastPaths() {
    std::vector<KernelPath> paths;
    for (KernelPath p : {KernelPath::Avx2, KernelPath::Avx512})
        if (p <= nam::fastKernelPath()) paths.push_back(p);
    return paths;
}

TEST(SpecialisedKernels, EnvironmentNarrowsThePathTheCpuAllows) {
    struct Case {
        const char* variable;
        const char* value;
        KernelPath expected;
    };
    const KernelPath top = !nam::kernel::cpuHasAvx2Fma() ? KernelPath::Generic
                           : nam::cpuHasAvx512()         ? KernelPath::Avx512
                                                         : KernelPath::Avx2;
    const std::vector<Case> cases = {
        {"VESH_NAM_KERNELS", "avx512", top},
        {"VESH_NAM_KERNELS", "avx2", std::min(top, KernelPath::Avx2)},
        {"VESH_NAM_KERNELS", "generic", KernelPath::Generic},
        {"VESH_DISABLE_FAST_NAM", "", KernelPath::Generic},
        {"VESH_DISABLE_FAST_NAM", "0", KernelPath::Generic},
    };
    unsetenv("VESH_NAM_KERNELS");
    unsetenv("VESH_DISABLE_FAST_NAM");
    EXPECT_EQ(nam::fastKernelPath(), top);
    for (const auto& c : cases) {
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(nam::fastKernelPath(), c.expected) << c.variable << "=" << c.value;
        unsetenv(c.variable);
    }
}

TEST(SpecialisedKernels, ChosenForTheCommonCaptureShapesOnly) {
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "no AVX2/FMA: every model plays the generic path";
    if (!nam_test::fileExists(nam_test::testdataDir() + "/index.json"))
        GTEST_SKIP() << "shared testdata not found at " << nam_test::testdataDir();
    struct Case {
        const char* model;
        double size;  // slimmable size, -1: default
        bool specialised;
    };

    const std::vector<Case> cases = {
        {"core_wavenet_a1_standard", -1, true},   // 16 and 8 channels, Tanh
        {"trainer_identity_wavenet_standard", -1, true},  // the same shape with ReLU
        {"synthetic_wavenet_nano", -1, true},     // 4 and 2 channels
        {"core_wavenet", -1, true},               // 3 and 2 channels
        {"core_A2", 0.0, true},                   // 3 channels, kernels 6 and 15, LeakyReLU
        {"core_A2", 0.5, true},
        {"core_A2", 1.0, true},                   // 8 channels
        {"synthetic_lstm_standard_1x24", -1, true},
        {"synthetic_lstm_lite_2x8", -1, true},
        {"core_lstm", -1, false},                 // 3 hidden values: below the specialised range
        {"core_wavenet_a2_max", -1, false},       // FiLM, grouped
        {"core_wavenet_condition_dsp", -1, false},  // three condition rows
        {"core_slimmable_wavenet", 1.0, true},    // 3 channels, ReLU
        {"core_slimmable_wavenet", 0.0, false},   // 1 channel
        {"synthetic_convnet_16ch_24blk_bn", -1, false},
        {"trainer_identity_linear_10", -1, false},
    };
    for (const auto& c : cases) {
        const json doc = nam_test::readJson(nam_test::testdataDir() + "/models/" + c.model + ".nam");
        std::vector<KernelPath> caps = fastPaths();
        caps.push_back(KernelPath::Generic);
        for (KernelPath cap : caps) {
            auto dsp = build(doc, cap);
            // A slimmable model rebuilt at another size keeps the path it was built with.
            if (c.size >= 0.0) dynamic_cast<nam::SlimmableModel&>(*dsp).setSlimmableSize(c.size);
            const KernelPath expected = c.specialised ? cap : KernelPath::Generic;
            EXPECT_EQ(dsp->kernelPath(), expected) << c.model << " size " << c.size << " capped at " << nam::kernelPathName(cap);
        }
    }
}

// A WaveNet document of one or two arrays with random weights.
json waveNetDoc(const std::vector<json>& arrays, unsigned seed) {
    json config = {{"layers", arrays}, {"head", nullptr}, {"head_scale", 0.05}};
    const long count = nam::wavenet::WaveNet::expectedWeightCount(nam::wavenet::parseConfig(config, 48000));
    return nam_fixtures::document("WaveNet", config, nam_fixtures::randomValues(static_cast<size_t>(count), seed, -0.4f, 0.4f));
}

json array(int in, int channels, int head, int kernel, std::vector<int> dilations, json activation, bool headBias,
           bool gated = false) {
    return {{"input_size", in}, {"condition_size", 1}, {"head_size", head}, {"channels", channels},
            {"kernel_size", kernel}, {"dilations", dilations}, {"activation", activation}, {"gated", gated},
            {"head_bias", headBias}};
}

// The generic path and `path` from the same document, played in uneven calls; the largest difference.
double pathDifference(const json& doc, int block, KernelPath path, size_t samples = 3000) {
    auto generic = build(doc, KernelPath::Generic);
    auto fast = build(doc, path);
    EXPECT_FALSE(generic->usesSpecialisedKernels());
    EXPECT_EQ(fast->kernelPath(), path);
    generic->reset(48000, block);
    fast->reset(48000, block);
    std::vector<float> x = nam_fixtures::randomValues(samples, 7, -0.8f, 0.8f);
    const std::vector<int> calls = {block, 1, block / 2 + 1, 3};
    const std::vector<float> a = nam_fixtures::runMono(*generic, x, calls), b = nam_fixtures::runMono(*fast, x, calls);
    double m = 0.0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(static_cast<double>(a[i]) - b[i]));
    return m;
}

TEST(SpecialisedKernels, WaveNetLayersPlayAsTheGenericPath) {
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "no AVX2/FMA";
    struct Case {
        int channels, headChannels, kernel;
        json activation;
        bool gated;  // both arrays (the second only from 8 channels)
    };
    const json leaky = {{"type", "LeakyReLU"}, {"negative_slope", 0.2}};
    const std::vector<Case> cases = {
        {16, 8, 3, "Tanh", false}, {12, 6, 3, "Tanh", false}, {8, 4, 3, "ReLU", false}, {4, 2, 3, "Tanh", false},
        {3, 2, 6, leaky, false},   {8, 3, 15, leaky, false},  {6, 2, 2, "Tanh", false}, {24, 12, 3, "Tanh", false},
        {16, 16, 3, "Tanh", false}, {24, 8, 3, leaky, false},
        {16, 8, 3, "Tanh", true},  {8, 8, 3, "ReLU", true},   {12, 12, 3, "Tanh", true}, {24, 12, 3, "Tanh", true},
        {16, 4, 5, leaky, true},
    };
    for (KernelPath path : fastPaths())
        for (const auto& c : cases) {
            const int second = c.headChannels;
            const json doc = waveNetDoc(
                {array(1, c.channels, second, c.kernel, {1, 2, 8, 64}, c.activation, false, c.gated),
                 array(c.channels, second, 1, c.kernel, {3, 1, 32}, c.activation, true, c.gated && second >= 8)},
                static_cast<unsigned>(c.channels * 31 + c.kernel + c.gated));
            for (int block : {1, 37, 64, 256})
                EXPECT_LT(pathDifference(doc, block, path), 2e-5)
                    << nam::kernelPathName(path) << ": " << c.channels << " channels, kernel " << c.kernel
                    << (c.gated ? ", gated" : "") << ", block " << block;
        }
}

// The layers' history rings jump back at their end (long histories rarely, short ones often) onto the copy
// of their history they wrote as they went; over many jumps of each, in blocks of every kind, the output
// stays the generic path's.
TEST(SpecialisedKernels, HistoryRingsJumpingBackPlayAsTheGenericPath) {
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "no AVX2/FMA";
    const json doc = waveNetDoc({array(1, 16, 8, 3, {1, 512, 2, 128, 256}, "Tanh", false),
                                 array(16, 8, 1, 3, {512, 4, 64}, "Tanh", true)},
                                5u);
    for (KernelPath path : fastPaths())
        for (int block : {1, 16, 64, 300})
            EXPECT_LT(pathDifference(doc, block, path, 12000), 2e-5) << nam::kernelPathName(path) << ", block " << block;
}

TEST(SpecialisedKernels, ShapesWithoutAKernelStayGeneric) {
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "no AVX2/FMA";
    struct Case {
        const char* what;
        json array;
    };
    json sigmoidPrimary = array(1, 8, 1, 3, {1, 2}, "Sigmoid", true);
    json tanhGate = array(1, 8, 1, 3, {1, 2}, "Tanh", true);
    tanhGate.erase("gated");
    tanhGate["gating_mode"] = "gated";
    tanhGate["secondary_activation"] = "Tanh";
    const std::vector<Case> cases = {
        {"gated, 4 channels", array(1, 4, 1, 3, {1, 2}, "Tanh", true, true)},
        {"20 channels", array(1, 20, 1, 3, {1, 2}, "Tanh", true)},
        {"Sigmoid activation", sigmoidPrimary},
        {"gate of Tanh", tanhGate},
    };
    for (const auto& c : cases) {
        const json doc = waveNetDoc({c.array}, 5);
        EXPECT_EQ(build(doc, nam::fastKernelPath())->kernelPath(), KernelPath::Generic) << c.what;
    }
}

TEST(SpecialisedKernels, LstmCellsPlayAsTheGenericPath) {
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "no AVX2/FMA";
    struct Case {
        int layers, hidden, outs;
    };
    for (KernelPath path : fastPaths())
        for (const Case& c : std::vector<Case>{{1, 8, 1}, {1, 12, 1}, {2, 17, 2}, {1, 24, 1}, {3, 32, 1}, {1, 30, 3}})
            for (int block : {1, 64, 100})
                EXPECT_LT(pathDifference(nam_fixtures::lstmDoc(c.layers, 1, c.hidden, c.outs, 11u + c.hidden), block, path),
                          2e-5)
                    << nam::kernelPathName(path) << ": " << c.layers << " x " << c.hidden << ", block " << block;
}

// tanh in double of a float near zero: x - x^3/3 + 2x^5/15, off by less than x^7/18.
double smallTanh(double x) { return x - x * x * x / 3.0 + 2.0 * x * x * x * x * x / 15.0; }

TEST(SpecialisedKernels, Avx2TanhErrorBoundHoldsForEveryFloatThatMatters) {
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "no AVX2/FMA: tanh is Eigen's";
    // Every float in [2^-7, 9.5] (beyond 9 the input is clamped, and tanh 9 rounds to 1 - 6e-8), every
    // 61st below 2^-7, where the error is at most 2^-7 times the fit's relative error; the function is
    // odd by construction, checked on the same values negated.
    constexpr double kBound = 3.5e-7;
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    const uint32_t small = bits(0.0078125f), top = bits(9.5f);
    std::vector<float> x, y;
    x.reserve(1 << 20);
    double worst = 0.0;
    float worstAt = 0.0f;
    auto flush = [&] {
        y = x;
        nam::activations::tanhInPlace(y.data(), static_cast<long>(y.size()));
        for (size_t i = 0; i < x.size(); ++i) {
            const double ax = std::fabs(static_cast<double>(x[i]));
            const double ref = std::copysign(ax < 0.0078125 ? smallTanh(ax) : std::tanh(ax), static_cast<double>(x[i]));
            const double e = std::fabs(static_cast<double>(y[i]) - ref);
            if (!(e <= worst)) worst = e, worstAt = x[i];
        }
        x.clear();
    };
    for (uint64_t u = 0; u <= top; u += u < small ? 61 : 1) {
        float f;
        const uint32_t v = static_cast<uint32_t>(u);
        std::memcpy(&f, &v, 4);
        x.push_back(f);
        if ((u & 0xfff) == 0) x.push_back(-f);
        if (x.size() >= (1 << 20) - 2) flush();
    }
    for (float big : {9.5f, 10.0f, 100.0f, 3e38f, INFINITY}) x.push_back(big), x.push_back(-big);
    flush();
    EXPECT_LE(worst, kBound) << "at " << worstAt;
}

}  // namespace
