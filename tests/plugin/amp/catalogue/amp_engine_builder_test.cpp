#include "plugin/amp/catalogue/amp_engine_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugin/amp/catalogue/catalogue_scan.h"
#include "tests/plugin/amp/catalogue/catalogue_scan_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace OlvarenVesh;
using vesh::test::simplePackage;
using vesh::test::TempDir;
using vesh::test::writePackage;
using vesh::test::writePair;

// Energy of the engine's output for a sine, after the selection settled.
double playEnergy(vesh::AmpEngine& engine, int slot) {
    engine.selectSlot(slot);
    std::vector<float> in(512), out(512);
    double energy = 0.0;
    for (int block = 0; block < 40; ++block) {
        for (int i = 0; i < 512; ++i)
            in[static_cast<std::size_t>(i)] = 0.3f * static_cast<float>(std::sin(0.05 * (block * 512 + i)));
        engine.process(in.data(), out.data(), 512);
        if (block >= 20)
            for (float v : out) energy += static_cast<double>(v) * v;
    }
    return energy;
}

// Two packages' channels (one of two variants) and three model pairs.
struct Installed {
    TempDir dir;
    AmpCatalogue catalogue;
    Installed() {
        writePackage(dir, "amps/a.veshamp", simplePackage("com.a", "1", {{"one", "a_one"}, {"two", "a_two"}}));
        writePair(dir, "models", "p_first", "p_first");
        writePair(dir, "models", "p_second", "p_second");
        writePair(dir, "models", "p_third", "p_third");
        scanAmpSources(catalogue, {dir / "amps"}, dir / "models");
    }
};

TEST(AmpEngineBuilder, LoadsVariantKIntoSlotK) {
    Installed installed;
    const AmpCatalogue& catalogue = installed.catalogue;
    ASSERT_EQ(catalogue.variantCount, 5) << catalogue.log;
    std::string errors;
    auto engine = buildAmpEngine(catalogue, &errors);
    ASSERT_TRUE(engine);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(engine->slotCount(), 5);
    for (const AmpChannel& channel : catalogue.channels)
        for (const AmpVariant& variant : channel.variants) {
            const vesh::EngineChannel* slot = engine->slotAt(variant.engineSlot);
            ASSERT_TRUE(slot);
            EXPECT_EQ(slot->head.channelId, variant.modelChannelId) << variant.engineSlot;
            EXPECT_EQ(slot->head.hasEco, channel.hasEco);
            EXPECT_EQ(slot->head.hasHq, channel.hasHq);
        }
}

TEST(AmpEngineBuilder, VanishedModelLeavesTheOtherAmpsPlaying) {
    Installed installed;
    const AmpCatalogue& catalogue = installed.catalogue;
    ASSERT_EQ(catalogue.channels[3].channelId, "p_second");
    fs::remove(installed.dir / "models/p_second.eco.nam");
    fs::remove(installed.dir / "models/p_second.hq.nam");

    std::string errors;
    auto engine = buildAmpEngine(catalogue, &errors);
    EXPECT_EQ(errors.find("p_second: "), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;

    ASSERT_EQ(engine->slotCount(), 5);
    EXPECT_EQ(engine->slotAt(3)->head.channelId, "p_second");
    EXPECT_EQ(engine->slotAt(3)->head.knobs.size(), 0u);
    EXPECT_EQ(engine->slotAt(4)->head.channelId, "p_third");
    EXPECT_GT(playEnergy(*engine, 4), 1e-3);
    const double first = playEnergy(*engine, 0);
    EXPECT_GT(first, 1e-3);
    // The stand-in is marked failed: selecting it keeps slot 0 playing.
    EXPECT_TRUE(engine->slotAt(3)->failed);
    EXPECT_FALSE(engine->slotAt(4)->failed);
    EXPECT_NEAR(playEnergy(*engine, 3), first, 1e-3 * first);

    // Without an error text the build is the same, silently.
    auto quiet = buildAmpEngine(catalogue, nullptr);
    EXPECT_EQ(quiet->slotCount(), 5);
}

TEST(AmpEngineBuilder, EmptyCatalogueGivesAnEngineWithoutSlots) {
    std::string errors;
    auto engine = buildAmpEngine(AmpCatalogue(), &errors);
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->slotCount(), 0);
    EXPECT_EQ(errors, "");
}

TEST(AmpEngineBuilder, SilentStandInIsAValidModel) {
    auto engine = vesh::createAmpEngine();
    std::string message;
    ASSERT_TRUE(engine->loadChannelFromMemory(0, silentChannelModel("gone/ch"), "", "x.eco.nam", "", &message))
        << message;
    EXPECT_EQ(engine->slotAt(0)->head.channelId, "gone/ch");
    EXPECT_EQ(playEnergy(*engine, 0), 0.0);
}

}  // namespace
