/*
 * Round-trips a loaded amp channel through its cache blob and checks that the importing engine
 * plays exactly what the exporting one does. exportFrom and importInto build the two sides with
 * the same knob position and stamp, and the tests then render the same input through both, or
 * alter the blob, stamp, key or slot and read the refusal. Export works only for a channel loaded
 * while channel export was enabled, because the records it writes are kept at load time.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/amp/channel_blob.h"
#include "sdk/nam/dense_kernel.h"
#include "engine/amp/engine_stamp.h"
#include "tests/engine/amp/kernel_modes_test_support.h"

namespace vesh {
namespace {

using nlohmann::json;
using test::fusedAmpModel;
using test::impl;
using test::loadDocs;
using test::render;

// A fixed stamp for the calls that take one, so the tests do not depend on whether this build has
// a commit stamp. Import succeeds only with the stamp the blob was written with.
const std::string kStamp = "vesh.channel/1 commit=test cc=gcc-12.2.0 arch=x86-64 simd=AVX2+FMA";
const std::string kNoStamp = "this engine build has no commit stamp (VESH_ENGINE_COMMIT): no channel cache";

// The source engine stays alive beside its blob so that a test can compare what both play.
struct Exported {
    std::unique_ptr<AmpEngine> engine;
    std::string blob;
};

// Order matters: the kernel choice, the export switch and the knob come before loading, since the
// load prewarms at the stored knob position and keeps the export records only when asked to.
Exported exportFrom(const json& eco, const json& hq, bool fused, const std::string& key) {
    Exported x{createAmpEngine(), {}};
    if (fused) x.engine->enableFusedKernels();
    x.engine->enableChannelExport(true);
    x.engine->setKnob(0, 0.3f);
    loadDocs(*x.engine, 0, eco, hq);
    std::string error;
    EXPECT_TRUE(impl(*x.engine).exportChannelStamped(0, key, kStamp, &x.blob, &error)) << error;
    return x;
}

std::unique_ptr<AmpEngine> importInto(const std::string& blob, bool fused, const std::string& key) {
    auto engine = createAmpEngine();
    if (fused) engine->enableFusedKernels();
    // Same position as in exportFrom; at another one the stored state would not fit and the model
    // would prewarm instead.
    engine->setKnob(0, 0.3f);
    std::string error;
    EXPECT_TRUE(impl(*engine).importChannelStamped(0, blob, key, kStamp, &error)) << error;
    return engine;
}

TEST(ChannelExport, ImportedChannelPlaysBitIdentical) {
    const json eco = fusedAmpModel("crunch", "eco", 31);
    const json hq = fusedAmpModel("crunch", "hq", 32);
    // The fused row needs a CPU with AVX2 and FMA and a run that has not disabled those kernels;
    // elsewhere it is skipped.
    const bool fusedHere = nam::kernel::cpuHasAvx2Fma() && !test::fusedDisabledHere();
    struct Case {
        const char* what;
        bool fused;
        bool eco;
    };
    const Case cases[] = {{"generic", false, true}, {"fused", true, true}, {"hq only, generic", false, false}};
    const std::vector<float> in = test::guitarish(6000);
    for (const Case& c : cases) {
        if (c.fused && !fusedHere) continue;
        Exported a = exportFrom(c.eco ? eco : json(), hq, c.fused, "k1");
        auto b = importInto(a.blob, c.fused, "k1");
        const EngineChannel* slot = b->slotAt(0);
        ASSERT_NE(slot, nullptr) << c.what;
        EXPECT_EQ(slot->head.channelId, "crunch") << c.what;
        EXPECT_EQ(slot->head.hasEco, c.eco) << c.what;
        EXPECT_EQ(b->status().fusedKernel, c.fused) << c.what;
        for (int q = 0; q < 2; ++q) {
            a.engine->setQuality(q);
            b->setQuality(q);
            // Snapping both engines avoids a crossfade and starts the selected model fresh, so the
            // two begin equal for the exact comparison.
            a.engine->snapToSelection();
            b->snapToSelection();
            EXPECT_EQ(render(*b, in, 128), render(*a.engine, in, 128)) << c.what << ", quality " << q;
        }
    }
}

// The imported models take the stored state instead of prewarming again:
// a blob whose state was altered (and resealed) plays differently.
TEST(ChannelExport, ImportUsesTheStoredState) {
    const json eco = fusedAmpModel("crunch", "eco", 31);
    Exported a = exportFrom(eco, json(), false, "k1");
    bool present[2];
    ModelInfo models[2];
    PrewarmState states[2];
    std::string error;
    ASSERT_TRUE(readChannelBlob(a.blob, "k1", kStamp, present, models, states, &error)) << error;
    ASSERT_TRUE(states[0].valid);
    // An offset on the history is enough to change the sound. writeChannelBlob computes a new
    // checksum, so the altered blob is accepted as intact.
    for (float& v : states[0].historyValues) v += 0.25f;
    const bool both[2] = {true, false};
    const ModelInfo* m[2] = {&models[0], nullptr};
    const PrewarmState* s[2] = {&states[0], nullptr};
    const std::string altered = writeChannelBlob(both, m, s, "k1", kStamp);

    const std::vector<float> in = test::guitarish(2000);
    auto same = importInto(a.blob, false, "k1");
    auto other = importInto(altered, false, "k1");
    const std::vector<float> expected = render(*a.engine, in, 128);
    EXPECT_EQ(render(*same, in, 128), expected);
    EXPECT_NE(render(*other, in, 128), expected);

    // Other knob positions: the snapshot does not fit and the model
    // prewarms instead, so it plays as if loaded at those knobs.
    auto moved = createAmpEngine();
    moved->setKnob(0, 0.9f);
    ASSERT_TRUE(impl(*moved).importChannelStamped(0, altered, "k1", kStamp, &error)) << error;
    auto loaded = createAmpEngine();
    loaded->setKnob(0, 0.9f);
    loadDocs(*loaded, 0, eco, json());
    // Had the altered history been used at 0.9 as well, this would differ from the freshly loaded
    // engine.
    EXPECT_EQ(render(*moved, in, 128), render(*loaded, in, 128));
}

TEST(ChannelExport, RefusalsNameTheirCause) {
    const json eco = fusedAmpModel("crunch", "eco", 31);
    Exported a = exportFrom(eco, json(), false, "k1");
    // Loaded without enabling export, so it serves both as the slot that cannot be exported and as
    // the target of the refused imports.
    auto plain = createAmpEngine();
    loadDocs(*plain, 0, eco, json());
    std::string damaged = a.blob;
    // One flipped bit leaves the length intact, so the refusal has to come from the checksum.
    damaged[damaged.size() / 2] ^= 0x10;

    struct Case {
        const char* what;
        std::function<bool(std::string* error)> run;
        std::string error;
    };
    std::string blob;
    // plain holds one slot, so an import may replace slot 0 or append slot 1; slot 2 would leave a
    // gap.
    const Case cases[] = {
        {"export without stamp",
         [&](std::string* e) { return impl(*a.engine).exportChannelStamped(0, "k1", "", &blob, e); }, kNoStamp},
        {"import without stamp",
         [&](std::string* e) { return impl(*plain).importChannelStamped(0, a.blob, "k1", "", e); }, kNoStamp},
        {"export slot 5", [&](std::string* e) { return impl(*a.engine).exportChannelStamped(5, "k1", kStamp, &blob, e); },
         "no channel in slot 5"},
        {"export slot -1",
         [&](std::string* e) { return impl(*a.engine).exportChannelStamped(-1, "k1", kStamp, &blob, e); },
         "no channel in slot -1"},
        {"loaded before enabling export",
         [&](std::string* e) { return impl(*plain).exportChannelStamped(0, "k1", kStamp, &blob, e); },
         "slot 0 was loaded without enableChannelExport()"},
        {"other key", [&](std::string* e) { return impl(*plain).importChannelStamped(0, a.blob, "k2", kStamp, e); },
         "channel cache: made for other models (key k1)"},
        {"other build",
         [&](std::string* e) { return impl(*plain).importChannelStamped(0, a.blob, "k1", kStamp + "x", e); },
         "channel cache: made by another engine build (" + kStamp + ")"},
        {"damaged", [&](std::string* e) { return impl(*plain).importChannelStamped(0, damaged, "k1", kStamp, e); },
         "channel cache: damaged (checksum)"},
        {"slot beyond the end",
         [&](std::string* e) { return impl(*plain).importChannelStamped(2, a.blob, "k1", kStamp, e); },
         "slot 2 out of range (slots are dense: 0..1)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(c.run(&error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // The message is optional: a null pointer must give the same refusal.
        EXPECT_FALSE(c.run(nullptr)) << c.what;
    }
    EXPECT_EQ(plain->slotCount(), 1) << "refused imports leave the slots alone";
}

TEST(ChannelExport, TurningExportOffDropsTheKeptRecords) {
    Exported a = exportFrom(fusedAmpModel("crunch", "eco", 31), json(), false, "k1");
    EXPECT_NE(a.engine->slotAt(0)->modelInfo[0], nullptr);
    a.engine->enableChannelExport(false);
    // The channel stays in its slot and only the record goes, so the export below fails as if the
    // slot had been loaded without the switch.
    EXPECT_EQ(a.engine->slotAt(0)->modelInfo[0], nullptr);
    std::string blob, error;
    EXPECT_FALSE(impl(*a.engine).exportChannelStamped(0, "k1", kStamp, &blob, &error));
    EXPECT_EQ(error, "slot 0 was loaded without enableChannelExport()");
}

// The interface operations use this build's own stamp.
TEST(ChannelExport, InterfaceUsesTheBuildStamp) {
    auto engine = createAmpEngine();
    engine->enableChannelExport(true);
    loadDocs(*engine, 0, fusedAmpModel("crunch", "eco", 31), json());
    EXPECT_EQ(engine->engineStamp(), engineStamp());
    std::string blob, error;
    if (engineStamp().empty()) {
        EXPECT_FALSE(engine->exportChannel(0, "k", &blob, &error));
        EXPECT_EQ(error, kNoStamp);
        // The missing stamp is the cause reported here, whatever the refused export left in the
        // blob.
        EXPECT_FALSE(engine->importChannel(0, blob, "k", &error));
        EXPECT_EQ(error, kNoStamp);
        // Both refusals are already checked at this point; the skip also ends the test, as the
        // rest needs a real stamp.
        GTEST_SKIP() << "built without VESH_ENGINE_COMMIT";
    }
    ASSERT_TRUE(engine->exportChannel(0, "k", &blob, &error)) << error;
    auto fresh = createAmpEngine();
    ASSERT_TRUE(fresh->importChannel(0, blob, "k", &error)) << error;
    const std::vector<float> in = test::guitarish(1000);
    EXPECT_EQ(render(*fresh, in, 100), render(*engine, in, 100));
}

}  // namespace
}  // namespace vesh
