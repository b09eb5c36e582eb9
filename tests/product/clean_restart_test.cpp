// A pause of the host (processing stopped, deactivated, maybe set up again,
// activated) leaves nothing of what played before: the instance then plays
// exactly what a fresh one plays.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/product/bundle_fixture.h"

namespace vesh::product {
namespace {

TEST(CleanRestart, APauseForgetsWhatPlayedBefore) {
    struct Case {
        double rate;
        int before;  // samples of a sine played before the pause
        bool setupAgain;
    };
    std::vector<Case> cases;
    for (double rate : {44100.0, 96000.0})
        for (int before : {0, 333, 1000})
            for (bool setupAgain : {false, true}) cases.push_back({rate, before, setupAgain});

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.before << " samples before, setup again "
                                        << c.setupAgain);
        // Real-time mode: the restart alone must clean up, not an offline
        // start. The defaults need nothing from the background worker.
        HostSetup setup;
        setup.rate = c.rate;
        setup.mode = Steinberg::Vst::kRealtime;
        const std::vector<float> test = sine(331.0, 0.25f, 6000, c.rate);

        const Stereo fresh = render(setup, test);
        auto plugin = openInstance(setup);
        ASSERT_TRUE(plugin);
        play(*plugin, sine(997.0, 0.5f, c.before, c.rate), setup.block);
        restart(*plugin, setup, c.setupAgain);
        const Stereo after = play(*plugin, test, setup.block);
        plugin->close();
        EXPECT_TRUE(after == fresh) << "differs by " << maxDifference(after.left, fresh.left);
    }
}

// Ardour's export: the session plays in real time, then the host switches
// to offline processing for the render without deactivating. The render
// plays as a fresh instance's.
TEST(CleanRestart, AnExportAfterRealTimePlayStartsClean) {
    for (double rate : {44100.0, 96000.0}) {
        for (int before : {333, 1000}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << before << " samples before");
            HostSetup offline;
            offline.rate = rate;
            HostSetup live = offline;
            live.mode = Steinberg::Vst::kRealtime;
            const std::vector<float> test = sine(331.0, 0.25f, 6000, rate);

            const Stereo fresh = render(offline, test);
            auto plugin = openInstance(live);
            ASSERT_TRUE(plugin);
            play(*plugin, sine(997.0, 0.5f, before, rate), live.block);
            plugin->setProcessMode(Steinberg::Vst::kOffline);
            const Stereo exported = play(*plugin, test, live.block);
            plugin->close();
            EXPECT_TRUE(exported == fresh) << "differs by " << maxDifference(exported.left, fresh.left);
        }
    }
}

// Offline, as a host restores a project and exports: a state restored while
// active plays as in an instance that had only that state.
TEST(CleanRestart, ARestoredStatePlaysAsInANewInstance) {
    for (double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        HostSetup setup;
        setup.rate = rate;
        const std::vector<float> test = sine(331.0, 0.25f, 6000, rate);

        auto fresh = openInstance(setup);
        auto used = openInstance(setup);
        ASSERT_TRUE(fresh && used);
        std::vector<char> state;
        std::string error;
        ASSERT_TRUE(fresh->saveState(state, error)) << error;
        play(*used, sine(997.0, 0.5f, 1000, rate), setup.block);
        for (auto* plugin : {fresh.get(), used.get()}) ASSERT_TRUE(plugin->restoreState(state, error)) << error;
        const Stereo expected = play(*fresh, test, setup.block);
        const Stereo after = play(*used, test, setup.block);
        fresh->close();
        used->close();
        EXPECT_TRUE(after == expected) << "differs by " << maxDifference(after.left, expected.left);
    }
}

}  // namespace
}  // namespace vesh::product
