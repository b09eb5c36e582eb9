/*
 * Tests how a fused kernel is attached to a generic network, and the factory that builds one from
 * a configuration and weights. Attaching must either install a kernel with the network's block
 * size and matching sound, or leave the network generic and give a reason. The environment
 * variable VESH_DISABLE_FUSED is shared by the whole process, so one test changes it within a
 * scope, and the tests that need it unset skip when it is set from outside.
 */
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fused/fused_attach.h"
#include "engine/model/parametric_wavenet.h"
#include "tests/engine/fused/fused_test_support.h"

namespace vesh {
namespace {

using test::FusedModel;
using test::makeFusedModel;

// Sets VESH_DISABLE_FUSED for one scope and restores what was there.
class ScopedDisable {
public:
    explicit ScopedDisable(const char* value) {
        // Copies the old value before setenv runs, since the pointer from getenv may no longer be
        // valid after the variable is changed.
        if (const char* old = std::getenv("VESH_DISABLE_FUSED")) old_ = old, had_ = true;
        setenv("VESH_DISABLE_FUSED", value, 1);
    }
    ~ScopedDisable() {
        if (had_)
            setenv("VESH_DISABLE_FUSED", old_.c_str(), 1);
        else
            unsetenv("VESH_DISABLE_FUSED");
    }

private:
    std::string old_;
    // Tells a variable that was set to empty from one that was not set. The difference matters
    // because an empty value also disables the kernel, so the wrong one must not be restored.
    bool had_ = false;
};

// The block given to prepare is the one an attached kernel takes over. Only a pointer to the knobs
// is passed on, so the vector must hold as many values as the configuration has knobs.
std::unique_ptr<ParametricWaveNet> buildModel(const FusedModel& m, int block, const std::vector<float>& knobs) {
    auto net = std::make_unique<ParametricWaveNet>(m.config, m.weights, 48000.0);
    net->prepare(block);
    net->setKnobs(knobs.data());
    return net;
}

TEST(FusedAttach, EligibleModelsTakeAMatchingKernel) {
    VESH_SKIP_WITHOUT_AVX2_FMA();
    if (std::getenv("VESH_DISABLE_FUSED")) GTEST_SKIP() << "VESH_DISABLE_FUSED is set in this environment";
    struct Case {
        int channels;
        bool film;
        int knobs;
        bool prewarm;
    };
    const Case cases[] = {{3, false, 0, true}, {3, true, 2, true}, {8, true, 3, false}, {8, false, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, film " << c.film << ", " << c.knobs << " knobs");
        const FusedModel m = makeFusedModel(c.channels, c.film, c.knobs);
        std::vector<float> knobs(static_cast<size_t>(c.knobs));
        // Gives each knob its own value, 0.2, 0.45 and 0.7 for three, so that swapped knobs would
        // change the sound.
        for (size_t i = 0; i < knobs.size(); ++i) knobs[i] = 0.2f + 0.25f * static_cast<float>(i);
        auto net = buildModel(m, 128, knobs);
        std::string why = "untouched";
        ASSERT_TRUE(attachFusedKernel(*net, m.config, m.weights, &why, c.prewarm));
        // On success the reason is left alone, so a caller cannot judge the result by the text and
        // has to use the return value.
        EXPECT_EQ(why, "untouched");
        FusedNet* fused = net->fusedKernel();
        ASSERT_NE(fused, nullptr);
        EXPECT_EQ(fused->channels(), c.channels);
        EXPECT_EQ(fused->maxBlock(), 128);
        EXPECT_EQ(fused->isPrewarmed(), c.prewarm);

        // A second attach keeps the kernel it has.
        EXPECT_TRUE(attachFusedKernel(*net, m.config, m.weights, nullptr, true));
        EXPECT_EQ(net->fusedKernel(), fused);

        // Both paths settled at the same knobs play the same function.
        net->prewarm();
        const std::vector<float> in = test::fusedTestSignal(1024);
        std::vector<float> generic(in.size()), viaFused(in.size());
        // Both paths run in blocks of 128, the size they were prepared for; 1024 samples make
        // eight blocks.
        for (size_t at = 0; at < in.size(); at += 128) {
            net->process(in.data() + at, generic.data() + at, 128);
            fused->process(in.data() + at, viaFused.data() + at, 128);
        }
        // A relative limit instead of equal bits: the two paths compute the same function with
        // different arithmetic, so their rounding differs.
        EXPECT_LT(test::relativeRms(viaFused, generic), 1e-4);
    }
}

TEST(FusedAttach, RefusalsLeaveTheModelGeneric) {
    VESH_SKIP_WITHOUT_AVX2_FMA();
    const FusedModel m = makeFusedModel(3, true, 2);
    const FusedModel threeKnobs = makeFusedModel(3, true, 3);
    // A copy, so that m.config stays eligible for the cases that must fail for another reason.
    nlohmann::json gated = m.config;
    gated["layers"][0]["gated"] = true;
    struct Case {
        const char* what;
        const char* disable;  // VESH_DISABLE_FUSED value, or null
        const nlohmann::json* config;
        const std::vector<float>* weights;
        const char* why;
    };
    const Case cases[] = {
        {"disabled by 0", "0", &m.config, &m.weights, "disabled by VESH_DISABLE_FUSED"},
        {"disabled by empty", "", &m.config, &m.weights, "disabled by VESH_DISABLE_FUSED"},
        {"unfusable config", nullptr, &gated, &m.weights, "gated"},
        {"other knob count", nullptr, &threeKnobs.config, &threeKnobs.weights,
         "knob count differs from the generic graph"},
    };
    for (const Case& c : cases) {
        auto net = buildModel(m, 64, {0.5f, 0.5f});
        std::unique_ptr<ScopedDisable> disable;
        // The guard is created after the model is built and destroyed at the end of each turn, so
        // the variable is back to its earlier state before the next case. With the variable set
        // from outside, cases without their own value would fail for the wrong reason, and the
        // rest of the test is skipped.
        if (c.disable) disable = std::make_unique<ScopedDisable>(c.disable);
        else if (std::getenv("VESH_DISABLE_FUSED")) GTEST_SKIP() << "VESH_DISABLE_FUSED is set in this environment";
        std::string why;
        EXPECT_FALSE(attachFusedKernel(*net, *c.config, *c.weights, &why, true)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        EXPECT_EQ(net->fusedKernel(), nullptr) << c.what;
        // Repeats the call without a place for the reason, which must be allowed on each refusal.
        EXPECT_FALSE(attachFusedKernel(*net, *c.config, *c.weights, nullptr, true)) << c.what << ", no reason asked";
    }
}

TEST(FusedAttach, FactoryJudgesConfigThenProcessorThenWeights) {
    const FusedModel m = makeFusedModel(8, false, 1);
    nlohmann::json sixChannels = m.config;
    // Both are set to 6 so that they still agree with each other; what gets refused is the width
    // itself, not a mismatch.
    sixChannels["layers"][0]["channels"] = sixChannels["layers"][0]["bottleneck"] = 6;
    std::vector<float> shorter = m.weights;
    shorter.pop_back();
    std::vector<float> longer = m.weights;
    longer.push_back(0.0f);
    const std::string n = std::to_string(m.weights.size());
    const std::string mismatch =
        "weight count mismatch: the fused kernel uses " + n + " of " + std::to_string(longer.size()) + " weights";
    struct Case {
        const char* what;
        const nlohmann::json* config;
        const std::vector<float>* weights;
        // The processor verdict is passed in as an argument, so the refusal can be tested even on
        // a machine that has AVX2.
        bool cpu;
        std::string why;  // empty: a network is made
    };
    // The third case breaks both configuration and processor and expects the configuration's
    // reason, which shows that the configuration is judged first.
    const Case cases[] = {
        {"fusable", &m.config, &m.weights, true, ""},
        {"no AVX2", &m.config, &m.weights, false, "CPU without AVX2 + FMA"},
        {"unfusable without AVX2", &sixChannels, &m.weights, false, "channels (3 or 8 = bottleneck)"},
        {"one weight short", &m.config, &shorter, true, "weight stream exhausted"},
        {"one weight over", &m.config, &longer, true, mismatch},
    };
    for (const Case& c : cases) {
        std::string why;
        std::unique_ptr<FusedNet> net = makeFusedNet(*c.config, *c.weights, &why, c.cpu);
        EXPECT_EQ(net != nullptr, c.why.empty()) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        EXPECT_EQ(makeFusedNet(*c.config, *c.weights, nullptr, c.cpu) != nullptr, c.why.empty()) << c.what;
    }
}

}  // namespace
}  // namespace vesh
