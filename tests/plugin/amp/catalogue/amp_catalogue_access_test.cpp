#include "plugin/amp/catalogue/amp_catalogue_access.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "plugin/amp/catalogue/amp_engine_builder.h"
#include "plugin/amp/params/amp_param_model.h"
#include "tests/plugin/amp/catalogue/catalogue_scan_test_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/child_check.h"

namespace {

using namespace OlvarenVesh;
using vesh::test::ScopedEnv;
using vesh::test::simplePackage;
using vesh::test::TempDir;
using vesh::test::writePackage;
using vesh::test::writePair;

[[noreturn]] void scannedOnceChild(const TempDir& dir) {
    ScopedEnv amps("VESH_AMPS_DIR", (dir / "amps").string());
    ScopedEnv models("VESH_MODELS_DIR", (dir / "models").string());
    std::vector<const AmpCatalogue*> seen(4);
    std::vector<std::thread> threads;
    for (auto& p : seen) threads.emplace_back([&p] { p = &ampCatalogue(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) CHILD_CHECK(p == &installedAmps());
    CHILD_CHECK(ampChannels().size() == 2);
    CHILD_CHECK(ampChannelIndex("plain_clean") == 1);
    CHILD_CHECK(ampVariantCount() == 2);
    CHILD_CHECK(variantSlotForSwitches(1, nullptr) == 1);
    CHILD_CHECK(ampFolders() == std::vector<std::filesystem::path>{dir / "amps"});
    CHILD_CHECK(ampCatalogueLog().find("stray.nam: not an amp channel pair: ") == 0);
    int channel = -1;
    std::array<int, 4> options{};
    CHILD_CHECK(findVariantByModelId("a_main", channel, options) && channel == 0);
    // Files added later are not seen by this process.
    writePair(dir, "models", "late", "late");
    CHILD_CHECK(ampChannels().size() == 2);
    std::string errors;
    CHILD_CHECK(buildAmpEngine(&errors)->slotCount() == 2 && errors.empty());
    const AmpParamModel& model = ampParamModel();
    CHILD_CHECK(&model == &ampParamModel());
    CHILD_CHECK(model.slots.size() == 2 && model.groups.size() == 2);
    CHILD_CHECK(model.groups[model.groupOfSlot(0)].packageId == "com.a");
    std::_Exit(0);
}

[[noreturn]] void emptyChild(const TempDir& dir) {
    ScopedEnv amps("VESH_AMPS_DIR", (dir / "none").string());
    ScopedEnv models("VESH_MODELS_DIR", (dir / "none").string());
    CHILD_CHECK(ampChannels().empty() && ampVariantCount() == 0 && ampCatalogueLog().empty());
    CHILD_CHECK(variantSlotForSwitches(0, nullptr) == -1 && ampChannelIndex("") == -1);
    std::string errors;
    CHILD_CHECK(buildAmpEngine(&errors)->slotCount() == 0 && errors.empty());
    CHILD_CHECK(ampParamModel().slots.empty() && ampParamModel().groups.empty());
    std::_Exit(0);
}

// The process-wide catalogue is scanned once per process, so each check runs
// in a child process of its own with the folders pointed at a fixture.
TEST(AmpCatalogueAccess, ProcessCatalogueIsScannedOnceOnFirstUse) {
    TempDir dir;
    writePackage(dir, "amps/a.veshamp", simplePackage("com.a", "1", {{"main", "a_main"}}));
    writePair(dir, "models", "plain_clean", "plain_clean");
    dir.write("models/stray.nam", "{}");
    EXPECT_EXIT(scannedOnceChild(dir), ::testing::ExitedWithCode(0), "");
}

TEST(AmpCatalogueAccess, NoFoldersGiveAnEmptyCatalogue) {
    TempDir dir;
    EXPECT_EXIT(emptyChild(dir), ::testing::ExitedWithCode(0), "");
}

}  // namespace
