// Behaviour both engines share: exact impulse response, chunking, agreement
// with a double-precision direct convolution, no allocation.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/conv/cpu_support.h"
#include "dsp/conv/fast_convolver.h"
#include "dsp/conv/std_convolver.h"
#include "tests/dsp/conv/conv_reference.h"
#include "tests/support/alloc_counter.h"

namespace {

using vesh::dsp::CabConvolver;
using vesh::dsp::cab_detail::FastConvolver;
using vesh::dsp::cab_detail::StdConvolver;

struct Engine {
    const char* name;
    std::function<std::unique_ptr<CabConvolver>(const std::vector<double>&)> make;
    bool needsAvx2;
    double impulseTolerance;
};

const std::vector<Engine>& engines() {
    static const std::vector<Engine> list = {
        {"std", [](const std::vector<double>& ir) { return std::make_unique<StdConvolver>(ir); }, false, 1e-6},
        {"fast", [](const std::vector<double>& ir) { return std::make_unique<FastConvolver>(ir); }, true, 1e-5},
    };
    return list;
}

bool runnable(const Engine& e) {
    return !e.needsAvx2 || vesh::dsp::cpuSupportsFastConvolver();
}

std::vector<float> run(CabConvolver& c, std::vector<float> x, const std::vector<int>& calls) {
    std::size_t done = 0;
    for (std::size_t k = 0; done < x.size(); ++k) {
        const int n = std::min<int>(calls[k % calls.size()], static_cast<int>(x.size() - done));
        c.process(x.data() + done, n);
        done += static_cast<std::size_t>(n);
    }
    return x;
}

TEST(Convolver, UnitImpulseReproducesIrAcrossEveryStageBoundary) {
    const std::size_t lengths[] = {1,   63,  64,  65,   127,  128,  191,  192,  319,  320,  511,  512,  513, 575,
                                   576, 577, 1023, 1024, 1025, 1088, 1089, 1536, 1537, 1600, 2049, 20000};
    for (const auto& e : engines()) {
        if (!runnable(e)) {
            ADD_FAILURE() << "CPU without AVX2/FMA: " << e.name << " impulse test not run";
            continue;
        }
        for (std::size_t length : lengths) {
            SCOPED_TRACE(std::string(e.name) + " taps " + std::to_string(length));
            const auto ir = vesh::test::decayingIr(length, static_cast<unsigned>(length));
            auto conv = e.make(ir);
            std::vector<float> x(length + 700, 0.0f);
            x[0] = 1.0f;
            // Odd call lengths so that boundaries fall inside calls too.
            const auto y = run(*conv, x, {37, 64, 511, 1});
            for (std::size_t i = 0; i < y.size(); ++i) {
                const double want = i < length ? static_cast<double>(static_cast<float>(ir[i])) : 0.0;
                ASSERT_NEAR(y[i], want, e.impulseTolerance) << "sample " << i;
            }
        }
    }
}

TEST(Convolver, CallLengthsDoNotChangeTheOutput) {
    const auto ir = vesh::test::decayingIr(1700, 5u);
    const auto x = vesh::test::whiteNoise(6000, 9u);
    const std::vector<std::vector<int>> patterns = {
        {1}, {63}, {64}, {65}, {1000}, {1, 63, 64, 65, 1000}, {512}, {100, 412, 1024}, {511, 1}, {7, 505}};
    for (const auto& e : engines()) {
        if (!runnable(e)) continue;
        SCOPED_TRACE(e.name);
        auto whole = e.make(ir);
        const auto reference = run(*whole, x, {static_cast<int>(x.size())});
        for (const auto& calls : patterns) {
            SCOPED_TRACE(calls.front());
            auto conv = e.make(ir);
            const auto y = run(*conv, x, calls);
            for (std::size_t i = 0; i < y.size(); ++i) ASSERT_EQ(y[i], reference[i]) << "sample " << i;
        }
    }
}

TEST(Convolver, CountZeroOrNegativeLeavesTheBufferAndStateUntouched) {
    const auto ir = vesh::test::decayingIr(700, 3u);
    for (const auto& e : engines()) {
        if (!runnable(e)) continue;
        SCOPED_TRACE(e.name);
        auto conv = e.make(ir);
        auto fresh = e.make(ir);
        std::vector<float> buffer{0.25f, -0.5f, 1.0f};
        conv->process(buffer.data(), 0);
        conv->process(buffer.data(), -5);
        EXPECT_EQ(buffer, (std::vector<float>{0.25f, -0.5f, 1.0f}));
        const auto x = vesh::test::whiteNoise(1500, 4u);
        EXPECT_EQ(run(*conv, x, {100}), run(*fresh, x, {100}));
    }
}

TEST(Convolver, LongIrOnNoiseMatchesDirectConvolutionAndEnginesAgree) {
    const std::size_t taps = 48000;
    const auto ir = vesh::test::decayingIr(taps, 21u);
    const auto x = vesh::test::whiteNoise(taps + 2000, 22u);

    StdConvolver std(ir);
    const auto ys = run(std, x, {256});
    std::vector<float> yf;
    if (vesh::dsp::cpuSupportsFastConvolver()) {
        FastConvolver fast(ir);
        yf = run(fast, x, {256});
    }

    // The reference is checked on a stride of outputs plus the last 2000,
    // where every tap contributes.
    double refEnergy = 0.0, stdErr = 0.0, fastErr = 0.0, engineErr = 0.0;
    std::size_t count = 0;
    for (std::size_t n = 0; n < x.size(); n += (n < taps ? 23 : 1)) {
        const double ref = vesh::test::directOutput(x, ir, n);
        refEnergy += ref * ref;
        stdErr = std::max(stdErr, std::abs(ys[n] - ref));
        if (!yf.empty()) {
            fastErr = std::max(fastErr, std::abs(yf[n] - ref));
            engineErr = std::max(engineErr, std::abs(double(yf[n]) - double(ys[n])));
        }
        ++count;
    }
    const double rms = std::sqrt(refEnergy / static_cast<double>(count));
    EXPECT_LT(stdErr, 1e-5 * rms);
    if (yf.empty()) GTEST_SKIP() << "CPU without AVX2/FMA: fast engine not compared";
    EXPECT_LT(fastErr, 1e-5 * rms);
    EXPECT_LT(engineErr, 1e-5 * rms);
}

TEST(Convolver, ProcessAllocatesNothing) {
    const auto ir = vesh::test::decayingIr(5000, 8u);
    for (const auto& e : engines()) {
        if (!runnable(e)) continue;
        SCOPED_TRACE(e.name);
        auto conv = e.make(ir);
        auto x = vesh::test::whiteNoise(4096, 1u);
        const long allocations = vesh::test::countAllocations([&] {
            for (int start = 0; start + 512 <= 4096; start += 512) {
                conv->process(x.data() + start, 100);
                conv->process(x.data() + start + 100, 412);
            }
        });
        EXPECT_EQ(allocations, 0);
    }
}

}  // namespace
