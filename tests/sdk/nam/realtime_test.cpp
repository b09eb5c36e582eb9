// process() must not allocate: every buffer is sized by reset().
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/nam/model_factory.h"
#include "sdk/nam/slimmable.h"
#include "tests/sdk/nam/nam_test_data.h"
#include "tests/support/alloc_counter.h"

namespace {

long allocationsWhileProcessing(nam::DSP& dsp) {
    std::vector<float> in(512), out(512);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.4f * static_cast<float>((i * 37) % 101) / 101.0f - 0.2f;
    float* ip = in.data();
    float* op = out.data();
    return vesh::test::countAllocations([&] {
        for (int n : {512, 1, 64, 511, 3, 512}) dsp.process(&ip, &op, n);
    });
}

TEST(Realtime, ProcessingAllocatesNothing) {
    const std::string index = nam_test::testdataDir() + "/index.json";
    if (!nam_test::fileExists(index)) GTEST_SKIP() << "shared testdata not found at " << nam_test::testdataDir();
    const nlohmann::json table = nam_test::readJson(index);
    int checked = 0;
    for (const auto& c : table.at("cases"))
        for (bool specialised : {true, false}) {
            const std::string model = c.at("model").get<std::string>();
            const auto doc = nam_test::readJson(nam_test::testdataDir() + "/" + model);
            std::unique_ptr<nam::DSP> dsp;
            if (!specialised) setenv("VESH_DISABLE_FAST_NAM", "1", 1);
            EXPECT_NO_THROW(dsp = nam::createDsp(doc, {.prewarmOnReset = true})) << model;
            unsetenv("VESH_DISABLE_FAST_NAM");
            ASSERT_NE(dsp, nullptr) << model;
            if (auto* slim = dynamic_cast<nam::SlimmableModel*>(dsp.get())) slim->setSlimmableSize(0.5);
            dsp->reset(48000.0, 512);
            EXPECT_EQ(allocationsWhileProcessing(*dsp), 0) << model << (specialised ? "" : " (generic path)");
            ++checked;
        }
    EXPECT_GT(checked, 0);
}

}  // namespace
