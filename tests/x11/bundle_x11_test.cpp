// The built bundle as a host loads it, its editor attached to the X11 test
// host's window: the page's child window appears and the host window's
// picture goes to build/editor-x11.png.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "sdk/vst3/host/module.h"
#include "sdk/vst3/host/plugin_instance.h"
#include "sdk/vst3/host/x11_test_host.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::Host;

namespace {

const FUID kProcessor = [] {
    FUID f;
    const unsigned char b[16] = {0x83, 0x6E, 0x36, 0x7F, 0x1F, 0x7D, 0x41, 0x04,
                                 0x8F, 0xAC, 0x87, 0x80, 0x63, 0xFF, 0x10, 0x1A};
    std::memcpy(f.data, b, 16);
    return f;
}();

TEST(X11Bundle, TheBuiltBundleShowsItsEditorInTheHostWindow) {
    if (!std::getenv("VESH_XVFB")) GTEST_SKIP() << "needs a display: runs under xvfb-run in the CTest case x11_editor";
    vesh::test::TempDir dir;
    vesh::test::ScopedEnv settingsFile{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    std::string error;
    auto host = X11TestHost::open(1340, 640, error);
    ASSERT_TRUE(host) << error;
    auto module = Module::load(std::string(VESH_BINARY_DIR) + "/OlvarenVesh.vst3", error);
    ASSERT_TRUE(module) << error;
    auto instance = PluginInstance::create(*module, kProcessor, error);
    ASSERT_TRUE(instance) << error;

    IPtr<IPlugView> view = owned(instance->controller()->createView("editor"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    ASSERT_EQ(view->setFrame(host->plugFrame()), kResultOk);
    ASSERT_EQ(view->attached(host->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_TRUE(host->runUntil([&] { return host->childrenOfClass("webview").size() == 1; }, 10000));
    // The page loads, asks the plug-in and draws: then the window shows more
    // than one flat colour. A picture every quarter second until it does.
    const std::string picture = std::string(VESH_BINARY_DIR) + "/editor-x11.png";
    auto next = std::chrono::steady_clock::now();
    const bool drawn = host->runUntil(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now < next) return false;
            next = now + std::chrono::milliseconds(250);
            std::error_code ec;
            return host->screenshot(picture, error) && std::filesystem::file_size(picture, ec) > 4000u;
        },
        20000);
    EXPECT_TRUE(drawn) << error;
    EXPECT_GT(std::filesystem::file_size(picture), 4000u);  // more than one flat colour

    EXPECT_EQ(view->removed(), kResultOk);
    host->runUntil([&] { return host->childrenOfClass("webview").empty(); }, 3000);
    EXPECT_TRUE(host->childrenOfClass("webview").empty());
    view->setFrame(nullptr);
    view = nullptr;
    instance->close();
}

}  // namespace
