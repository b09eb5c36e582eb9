/*
 * Checks which kernel a loaded model plays in each mode and when it gets a fused one. Enabling
 * fused kernels selects mode 1 by itself, while enabling switching leaves the mode to
 * setKernelMode; after either call, newly loaded models can carry a fused kernel. Output is
 * compared with a generic engine: exact equality shows the generic graph played, a tiny difference
 * the fused one. The last test covers the input history that mode switches replay.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/nam/dense_kernel.h"
#include "tests/engine/amp/kernel_modes_test_support.h"

namespace vesh {
namespace {

using nlohmann::json;
using test::ampModel;
using test::fusedAmpModel;
using test::impl;
using test::loadDocs;
using test::render;

// Mode and fused kernel are checked apart, because mode 1 can be selected while no loaded model
// has a fused kernel.
void expectStatus(const AmpEngine& engine, int mode, bool switching, bool fused, const char* what) {
    const EngineStatus s = engine.status();
    EXPECT_EQ(s.kernelMode, static_cast<KernelMode>(mode)) << what;
    EXPECT_EQ(s.modeSwitching, switching) << what;
    EXPECT_EQ(s.fusedKernel, fused) << what;
}

TEST(KernelModes, EligibleModelsPlayTheirFusedKernel) {
    // Without AVX2/FMA, or with the variable set, the load attaches no fused kernel, and the
    // checks below would fail because of the machine.
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "this CPU lacks AVX2/FMA";
    if (test::fusedDisabledHere()) GTEST_SKIP() << "VESH_DISABLE_FUSED is set in this environment";
    const json eco = fusedAmpModel("crunch", "eco", 3);
    const json hq = fusedAmpModel("crunch", "hq", 4);
    const std::vector<float> in = test::guitarish(9600);

    auto generic = createAmpEngine();
    loadDocs(*generic, 0, eco, hq);
    const std::vector<float> reference = render(*generic, in, 256);

    auto engine = createAmpEngine();
    expectStatus(*engine, 0, false, false, "fresh");
    engine->enableFusedKernels();
    expectStatus(*engine, 1, false, false, "enabled, nothing loaded");
    loadDocs(*engine, 0, eco, hq);
    expectStatus(*engine, 1, false, true, "loaded");
    // Index 0 is the eco model and 1 the hq one; both must carry a kernel.
    for (int i = 0; i < 2; ++i) EXPECT_NE(engine->slotAt(0)->models[i]->fusedKernel(), nullptr) << i;

    const std::vector<float> out = render(*engine, in, 256);
    EXPECT_LT(test::maxAbsDiff(out, reference, 0, in.size()), 1e-4f);
    EXPECT_NE(out, reference) << "the fused kernel rounds differently; identical output means it did not play";
}

TEST(KernelModes, DisableSwitchKeepsEveryModelGeneric) {
    const json eco = fusedAmpModel("crunch", "eco", 3);
    const std::vector<float> in = test::guitarish(4800);
    auto generic = createAmpEngine();
    loadDocs(*generic, 0, eco, json());
    const std::vector<float> reference = render(*generic, in, 256);

    // Only the variable's presence counts: "0" disables too.
    const char* old = std::getenv("VESH_DISABLE_FUSED");
    // Copied, since setenv may overwrite the text getenv returned.
    const std::string saved = old ? old : "";
    setenv("VESH_DISABLE_FUSED", "0", 1);
    auto engine = createAmpEngine();
    engine->enableFusedKernels();
    loadDocs(*engine, 0, eco, json());
    // Restored before the checks, so later tests find the variable as it was; by now the load has
    // settled that the model stays generic.
    if (old)
        setenv("VESH_DISABLE_FUSED", saved.c_str(), 1);
    else
        unsetenv("VESH_DISABLE_FUSED");

    EXPECT_EQ(engine->slotAt(0)->models[0]->fusedKernel(), nullptr);
    expectStatus(*engine, 1, false, false, "disabled");
    // Exact equality can be asked for because both engines run the same generic code, with no
    // fused rounding in between.
    EXPECT_EQ(render(*engine, in, 256), reference);
}

TEST(KernelModes, RequestsNeedSwitchingAndAValidMode) {
    auto engine = createAmpEngine();
    AmpEngineImpl& e = impl(*engine);
    engine->setKernelMode(KernelMode::Fused);
    EXPECT_EQ(e.modes().requested(), KernelMode::Generic) << "before enableKernelSwitching";
    engine->enableKernelSwitching();
    // 3 is the first value past the last mode, and -1 turns into the largest unsigned value.
    for (unsigned mode : {3u, static_cast<unsigned>(-1)}) {
        engine->setKernelMode(static_cast<KernelMode>(mode));
        EXPECT_EQ(e.modes().requested(), KernelMode::Generic) << mode;
    }
    engine->setKernelMode(KernelMode::Difference);
    EXPECT_EQ(e.modes().requested(), KernelMode::Difference);
    // With switching on, enabling fused kernels no longer selects mode 1.
    engine->setKernelMode(KernelMode::Generic);
    engine->enableFusedKernels();
    EXPECT_EQ(e.modes().requested(), KernelMode::Generic);
    expectStatus(*engine, 0, false, false, "switching, nothing loaded");
}

TEST(KernelModes, ModelsWithoutAFusedKernelChangeModeAtOnce) {
    const json small = ampModel("clean", "eco", 5);
    const std::vector<float> in = test::guitarish(2048);
    auto generic = createAmpEngine();
    loadDocs(*generic, 0, small, json());
    const std::vector<float> reference = render(*generic, in, 256);

    struct Case {
        unsigned mode;
        bool silent;
    };
    // Without a fused kernel, mode 1 sounds like the generic graph and mode 2, the difference of
    // two equal paths, is exactly zero. Both hold from the first sample, so there is no fade.
    for (const Case c : {Case{1, false}, Case{2, true}, Case{0, false}}) {
        // A new engine for each mode, so every case changes from mode 0 with no earlier audio in
        // its state.
        auto engine = createAmpEngine();
        engine->enableKernelSwitching();
        loadDocs(*engine, 0, small, json());
        engine->setKernelMode(static_cast<KernelMode>(c.mode));
        const std::vector<float> out = render(*engine, in, 256);
        expectStatus(*engine, static_cast<int>(c.mode), false, false, "after the first block");
        if (c.silent)
            EXPECT_EQ(out, std::vector<float>(in.size(), 0.0f)) << c.mode;
        else
            EXPECT_EQ(out, reference) << c.mode;
    }
}

TEST(KernelModes, FusedKernelsGoOnlyToChannelsBuiltAfterEnabling) {
    if (test::fusedDisabledHere()) GTEST_SKIP() << "VESH_DISABLE_FUSED is set in this environment";
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "this CPU lacks AVX2/FMA";
    const json before = fusedAmpModel("a", "eco", 1);
    const json after = fusedAmpModel("b", "eco", 2);
    auto engine = createAmpEngine();
    loadDocs(*engine, 0, before, json());
    // Slot 0 was built before this call and stays generic; only the load below gets a kernel.
    engine->enableKernelSwitching();
    loadDocs(*engine, 1, after, json());
    EXPECT_EQ(engine->slotAt(0)->models[0]->fusedKernel(), nullptr);
    EXPECT_NE(engine->slotAt(1)->models[0]->fusedKernel(), nullptr);
}

TEST(KernelModes, EnablingAfterALoadAttachesWhereTheRecordIsKeptAndSaysWhereNot) {
    if (test::fusedDisabledHere()) GTEST_SKIP() << "VESH_DISABLE_FUSED is set in this environment";
    if (!nam::kernel::cpuHasAvx2Fma()) GTEST_SKIP() << "this CPU lacks AVX2/FMA";
    const json eco = fusedAmpModel("late", "eco", 5);
    const json hq = fusedAmpModel("late", "hq", 6);
    const std::vector<float> in = test::guitarish(4800);
    auto generic = createAmpEngine();
    loadDocs(*generic, 0, eco, hq);
    const std::vector<float> reference = render(*generic, in, 256);
    for (bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "records kept" : "no records");
        auto engine = createAmpEngine();
        // Must come before the load, which is when the record that a later enable needs is kept or
        // not.
        engine->enableChannelExport(kept);
        loadDocs(*engine, 0, eco, hq);
        std::string error;
        // False means a loaded model was left without its kernel; the text then names the slot and
        // model, here both models of slot 0.
        EXPECT_EQ(engine->enableFusedKernels(&error), kept);
        EXPECT_EQ(error.empty(), kept) << error;
        if (!kept) {
            EXPECT_NE(error.find("slot 0 eco, 0 hq"), std::string::npos) << error;
        }
        for (int i = 0; i < 2; ++i) EXPECT_EQ(engine->slotAt(0)->models[i]->fusedKernel() != nullptr, kept) << i;
        const std::vector<float> out = render(*engine, in, 256);
        // Read after rendering, to show that a kernel attached late is also the one that plays.
        EXPECT_EQ(engine->status().fusedKernel, kept);
        EXPECT_LT(test::maxAbsDiff(out, reference, 0, in.size()), 1e-4f);
        // A later load gets its kernel either way; a second enable has nothing to say.
        loadDocs(*engine, 1, eco, hq);
        EXPECT_NE(engine->slotAt(1)->models[0]->fusedKernel(), nullptr);
        EXPECT_TRUE(engine->enableFusedKernels(&error));
    }
}

TEST(KernelModes, HistoryRecordsCoreInputAndSurvivesASecondEnable) {
    auto engine = createAmpEngine();
    AmpEngineImpl& e = impl(*engine);
    engine->enableKernelSwitching();
    loadDocs(*engine, 0, ampModel("clean", "eco", 5), json());
    // 0 dB is a factor of 1, so the samples in the ring can be compared with in directly.
    engine->setInputGainDb(0.0f);
    const std::vector<float> in = test::guitarish(16384 + 1000);
    // Blocks of 100 do not divide 16384, so the one from 16300 to 16400 crosses the point where
    // the ring wraps.
    render(*engine, in, 100);
    EXPECT_EQ(e.modes().historyCount(), in.size());
    engine->enableKernelSwitching();
    EXPECT_EQ(e.modes().historyCount(), in.size());
    // The ring keeps the newest 16384 samples at their running numbers.
    const std::vector<float>& ring = e.modes().history();
    ASSERT_EQ(ring.size(), 16384u);
    // 17384 samples were recorded, so 1000 is the oldest still held. The newest, 17383, sits at
    // index 17383 - 16384 = 999, where it replaced sample 999.
    for (size_t p : {size_t{1000}, size_t{9000}, in.size() - 1})
        EXPECT_EQ(ring[p % 16384], in[p]) << p;

    engine->reset();
    EXPECT_EQ(e.modes().historyCount(), 0u);
    // ring is a reference, so this sees the zero that reset() wrote.
    EXPECT_EQ(ring[1000 % 16384], 0.0f);
}

}  // namespace
}  // namespace vesh
