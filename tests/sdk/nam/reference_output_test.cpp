// Every capture in the shared test data (at every slimmable size) must play as the reference
// implementation plays it: prewarm on reset, reset(48000, block), optionally at a slimmable size. The
// reference was made with blocks of 512; the same output must come at other host blocks and on every
// kernel path: the generic one and each that the CPU has (AVX2, AVX-512), selected in turn.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/nam/fast_kernels.h"
#include "sdk/nam/model_factory.h"
#include "sdk/nam/slimmable.h"
#include "tests/sdk/nam/nam_test_data.h"

namespace {

struct RefCase {
    std::string name;       // test name
    std::string model;      // path below testdata/nam
    std::string reference;  // path below testdata/nam
    double size = -1.0;     // slimmable size, -1: default
    int prewarm = -1;       // index's prewarm_samples
    nam::KernelPath path = nam::KernelPath::Generic;  // the cap set while the model is built
    int block = 512;
};

void PrintTo(const RefCase& c, std::ostream* os) { *os << c.name; }

std::vector<RefCase> withPathsAndBlocks(const std::vector<RefCase>& base) {
    std::vector<RefCase> cases;
    for (const RefCase& b : base)
        for (nam::KernelPath path : {nam::KernelPath::Generic, nam::KernelPath::Avx2, nam::KernelPath::Avx512})
            for (int block : {1, 64, 100, 512}) {
                RefCase c = b;
                c.path = path, c.block = block;
                c.name += std::string("_") + nam::kernelPathName(path) + "_block" + std::to_string(block);
                cases.push_back(c);
            }
    return cases;
}

std::vector<RefCase> loadCases() {
    const std::string index = nam_test::testdataDir() + "/index.json";
    if (!nam_test::fileExists(index)) return {RefCase{"TestdataMissing", "", "", -1.0, -1}};
    std::vector<RefCase> cases;
    const nlohmann::json table = nam_test::readJson(index);
    for (const auto& c : table.at("cases")) {
        std::string stem = c.at("model").get<std::string>();
        stem = stem.substr(stem.find('/') + 1);
        stem = stem.substr(0, stem.rfind('.'));
        const int prewarm = c.at("prewarm_samples").get<int>();
        cases.push_back({stem, c.at("model"), c.at("reference"), -1.0, prewarm});
        if (c.contains("slimmable_sizes"))
            for (const auto& [size, ref] : c.at("slimmable_sizes").items()) {
                std::string tag = size;
                std::replace(tag.begin(), tag.end(), '.', '_');
                cases.push_back({stem + "_size" + tag, c.at("model"), ref.get<std::string>(), std::stod(size), -1});
            }
    }
    return withPathsAndBlocks(cases);
}

class ReferenceOutput : public ::testing::TestWithParam<RefCase> {};

TEST_P(ReferenceOutput, MatchesReferenceImplementation) {
    const RefCase& c = GetParam();
    if (c.model.empty()) GTEST_SKIP() << "shared testdata not found at " << nam_test::testdataDir();
    if (c.path > nam::fastKernelPath())
        GTEST_SKIP() << "this CPU (or the environment) has no " << nam::kernelPathName(c.path) << " kernels";
    const std::string dir = nam_test::testdataDir() + "/";
    const auto doc = nam_test::readJson(dir + c.model);

    std::unique_ptr<nam::DSP> dsp;
    setenv("VESH_NAM_KERNELS", nam::kernelPathName(c.path), 1);
    try {
        dsp = nam::createDsp(doc, {.prewarmOnReset = true});
    } catch (const std::exception& e) {
        unsetenv("VESH_NAM_KERNELS");
        FAIL() << "load failed: " << e.what();
    }
    unsetenv("VESH_NAM_KERNELS");
    ASSERT_NE(dsp, nullptr);
    ASSERT_EQ(dsp->numInputChannels(), 1);
    ASSERT_EQ(dsp->numOutputChannels(), 1);
    if (c.prewarm >= 0) {
        EXPECT_EQ(dsp->prewarmSamples(), c.prewarm);
    }
    if (c.size >= 0.0) {
        auto* slim = dynamic_cast<nam::SlimmableModel*>(dsp.get());
        ASSERT_NE(slim, nullptr) << "index lists sizes for a model that is not slimmable";
        slim->setSlimmableSize(c.size);
    }
    dsp->reset(48000.0, c.block);
    // A shape without specialised kernels plays the generic path; none plays a path above the cap.
    if (dsp->usesSpecialisedKernels()) {
        EXPECT_EQ(dsp->kernelPath(), c.path);
    }

    const std::vector<float> input = nam_test::readF32(dir + "input_48k.f32");
    const std::vector<float> ref = nam_test::readF32(dir + c.reference);
    ASSERT_EQ(input.size(), ref.size());
    std::vector<float> out(input.size());
    const size_t block = static_cast<size_t>(c.block);
    for (size_t pos = 0; pos < input.size(); pos += block) {
        const int n = static_cast<int>(std::min(block, input.size() - pos));
        float* in = const_cast<float*>(input.data() + pos);
        float* o = out.data() + pos;
        dsp->process(&in, &o, n);
    }
    double sumSq = 0.0, maxErr = 0.0;
    size_t worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        sumSq += static_cast<double>(ref[i]) * ref[i];
        const double e = std::fabs(static_cast<double>(out[i]) - ref[i]);
        if (!(e <= maxErr)) maxErr = e, worst = i;
    }
    const double rms = std::sqrt(sumSq / static_cast<double>(ref.size()));
    const double tol = 1e-4 * std::max(1.0, rms);
    EXPECT_LE(maxErr, tol) << "worst sample " << worst << ": got " << out[worst] << ", reference " << ref[worst];
}

INSTANTIATE_TEST_SUITE_P(SharedTestdata, ReferenceOutput, ::testing::ValuesIn(loadCases()),
                         [](const ::testing::TestParamInfo<RefCase>& info) { return info.param.name; });

}  // namespace
