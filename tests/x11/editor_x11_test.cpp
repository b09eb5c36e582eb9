// The editor's page in a real X11 child window on a virtual display: the
// page loads and calls into the plug-in, the window class and sizes, the
// work area, the page kept at home, detach and attach again, and the
// refusals without a display or a run loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/editor_view.h"
#include "sdk/vst3/host/host_application.h"
#include "sdk/vst3/host/x11_test_host.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace Steinberg;
using Steinberg::Vst::Host::X11TestHost;
using nlohmann::json;

namespace {

// Tests the editor view of a controller created in this process, without loading a bundle. The
// fixture opens a host window and builds controller and view; attach() then creates the page and
// binds `probe`, and ask() evaluates JavaScript whose result comes back through that binding into
// `probed`. The page advances while the host's loop is pumped, so waits go through run() or
// runUntil() and not through a sleep. VESH_XVFB splits the tests into two exclusive groups, so
// covering both takes one run with it and one without.
constexpr int kLoadMs = 30000;

// Only the variable's presence counts: an empty value or "0" also selects the display tests.
bool underXvfb() {
    return std::getenv("VESH_XVFB") != nullptr;
}

// One editor of an in-process controller inside the X11 test host. The
// probe function carries what a test script asks the page back here.
class X11Editor : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion leaves SetUp early with the later pointers still null, and
        // GoogleTest calls TearDown all the same.
        if (!underXvfb()) GTEST_SKIP() << "needs a display: runs under xvfb-run in the CTest case x11_editor";
        std::string error;
        host = X11TestHost::open(1340, 640, error);
        ASSERT_TRUE(host) << error;
        app = owned(new Vst::Host::HostApplication());
        controller = owned(new OlvarenVesh::OlvarenVeshController());
        ASSERT_EQ(controller->initialize(app->unknownCast()), kResultOk);
        view = owned(controller->createView("editor"));
        ASSERT_TRUE(view);
        // The frame must be set before attached(), because the view takes its run loop from it.
        ASSERT_EQ(view->setFrame(host->plugFrame()), kResultOk);
    }

    void TearDown() override {
        if (view) {
            // Comes while the frame is still set, since removal takes the view's timers and events
            // out of it. Tests that have already removed the view, or never attached it, pass here
            // too, so the result is not checked.
            view->removed();
            view->setFrame(nullptr);
        }
        // Drops the fixture's reference to the view before its controller is terminated.
        view = nullptr;
        if (controller) controller->terminate();
    }

    // IPlugView has no webview(), so tests reach the page through the concrete class. The cast
    // gives null for any other view type.
    OlvarenVesh::VeshEditorView* editor() const { return dynamic_cast<OlvarenVesh::VeshEditorView*>(view.get()); }

    // Returns void because the ASSERT macros need it. The probe is bound after attached() has made
    // the webview, and has to be bound again after each new attach.
    void attach() {
        ASSERT_EQ(view->attached(host->parent(), kPlatformTypeX11EmbedWindowID), kResultOk);
        ASSERT_NE(editor()->webview(), nullptr);
        // The script posts its value as the single element of `params`. An empty or non-array
        // `params` stores null, which ask() reads as no answer yet.
        editor()->webview()->Bind("probe", [this](vstwebview::Webview*, int, const std::string&, const json& p) {
            probed = p.is_array() && !p.empty() ? p[0] : json();
            return json();
        });
    }

    // Runs `expression` in the page until it yields a value that `ok`
    // accepts (asking again every 200 ms); that value.
    json ask(const std::string& expression, const std::function<bool(const json&)>& ok, int ms = kLoadMs) {
        // Null marks "no answer", so an answer left from an earlier question must be cleared
        // first. The page turns undefined into null, and a rejected promise posts nothing; neither
        // can end the wait.
        probed = json();
        json last;
        int waited = 0;
        while (waited < ms) {
            editor()->webview()->evalScript(
                "Promise.resolve().then(()=>(" + expression +
                ")).then(v=>window._rpcPost(JSON.stringify({id:900001,method:'probe',params:[v===undefined?null:v]})))");
            host->runUntil([&] { return !probed.is_null(); }, 200);
            // Each round costs 200 of the budget, so the default 30000 allows at most 150
            // evaluations. The expression runs anew in each round, so its side effects can repeat.
            waited += 200;
            if (!probed.is_null()) {
                last = probed;
                if (ok(last)) return last;
                probed = json();
            }
        }
        // Out of rounds: the last refused value, or null if none came, so that the caller's
        // expectation can show what the page said.
        return last;
    }

    std::string versionShown() {
        const json v = ask("document.getElementById('version').textContent",
                           [](const json& j) {
                               // The placeholder stays until the answer arrives.
                               return j.is_string() && !j.get<std::string>().empty() &&
                                      std::isdigit(static_cast<unsigned char>(j.get<std::string>()[0]));
                           });
        return v.is_string() ? v.get<std::string>() : "";
    }

    vesh::test::TempDir dir;
    // Needs `dir`, so it is declared after it. Both are ready before SetUp creates the controller.
    vesh::test::ScopedEnv settingsFile{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    // Declared before the view and controller so that it is destroyed after them.
    std::unique_ptr<X11TestHost> host;
    IPtr<Vst::Host::HostApplication> app;
    IPtr<OlvarenVesh::OlvarenVeshController> controller;
    IPtr<IPlugView> view;
    json probed;
};

TEST_F(X11Editor, ThePageLoadsInTheChildWindowAndItsFirstCallResolves) {
    attach();
    EXPECT_EQ(versionShown(), "1.0.0.0");
    const auto children = host->childrenOfClass("webview");
    ASSERT_EQ(children.size(), 1u);
    // X11 names a window by an integer, which is widened to pointer size to compare it with the
    // handle.
    EXPECT_EQ(editor()->webview()->nativeWindow(), reinterpret_cast<void*>(static_cast<std::uintptr_t>(children[0])));
    // Pumped through the host's loop only: one timer and the X descriptor.
    EXPECT_EQ(host->frame().timers.size(), 1u);
    EXPECT_EQ(host->frame().events.size(), 1u);
}

// A picture of every tab as WebKitGTK draws it, beside the browser suite's
// (build/editor-x11-<tab>.png), and the controls drawn by the page's own
// styles rather than the GTK theme's (which may be light on light).
TEST_F(X11Editor, EveryTabIsDrawnAndItsPictureSaved) {
    attach();
    ASSERT_EQ(versionShown(), "1.0.0.0");
    const json tabs = ask("[...document.querySelectorAll('#tabs button')].map(b=>b.dataset.tab)",
                          [](const json& j) { return j.is_array() && j.size() == 10; });
    ASSERT_TRUE(tabs.is_array());
    // Computed colours come back in rgb() form however the style sheet writes them. Any array ends
    // the wait; the colours themselves are compared below.
    const json look = ask("(()=>{const s=getComputedStyle(document.getElementById('ui-size-select'));"
                          "return [s.backgroundColor,s.color];})()",
                          [](const json& j) { return j.is_array(); });
    EXPECT_EQ(look, json::array({"rgb(34, 36, 41)", "rgb(230, 226, 218)"}));
    for (const json& tab : tabs) {
        const std::string id = tab.get<std::string>();
        // The click and the check share one script, so the answer tells whether the panel is
        // active straight after the click.
        const json shown = ask("(()=>{document.querySelector('#tabs button[data-tab=\"" + id +
                                   "\"]').click();return document.getElementById('panel-" + id +
                                   "').classList.contains('active');})()",
                               [](const json& j) { return j == true; });
        ASSERT_EQ(shown, true) << id;
        host->run(700);  // the panel draws
        std::string error;
        const std::string picture = std::string(VESH_BINARY_DIR) + "/editor-x11-" + id + ".png";
        EXPECT_TRUE(host->screenshot(picture, error)) << error;
    }
}

TEST_F(X11Editor, AScaleOf125SizesTheChildWindowAndThePageFillsItWithoutScrollBars) {
    attach();
    ASSERT_FALSE(versionShown().empty());
    // Accepts either boolean, so a refusal shows at once as false instead of using up the wait.
    EXPECT_EQ(ask("setUiScale(1.25)", [](const json& j) { return j.is_boolean(); }), json(true));
    const unsigned long child = host->childrenOfClass("webview").at(0);
    int width = 0;
    int height = 0;
    // The new size reaches the X server later than the script's answer: 1340 x 1.25 = 1675 and 640
    // x 1.25 = 800. The result is ignored because the last size read is compared next.
    host->runUntil([&] { return host->windowSize(child, width, height) && width == 1675 && height == 800; }, 5000);
    EXPECT_EQ(width, 1675);
    EXPECT_EQ(height, 800);
    // The zoomed page sees its base layout of 1340 x 640 CSS pixels.
    const json fit = ask(
        "[outerWidth,outerHeight,innerWidth,innerHeight,document.documentElement.scrollWidth<=innerWidth&&"
        "document.documentElement.scrollHeight<=innerHeight]",
        [](const json& j) { return j.is_array() && j[0] == 1675 && j[3] == 640; }, 5000);
    // The outer size counts window pixels, the inner size CSS pixels: 1675 / 1.25 = 1340 and 800 /
    // 1.25 = 640.
    EXPECT_EQ(fit, json::array({1675, 800, 1340, 640, true}));
}

TEST_F(X11Editor, AFullHdScreenGivesItsWholeAreaAndAFitScaleOf134) {
    attach();
    const auto& display = vesh::platform::displayServices();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(display.workArea(display.cursorMonitor(), width, height));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    EXPECT_TRUE(display.workArea(display.monitorOfWindow(host->parent()), width, height));
    EXPECT_EQ(display.windowDpi(host->parent()), 96.0);
    const json size = ask("getUiSize()", [](const json& j) { return j.is_object(); });
    ASSERT_TRUE(size.is_object()) << size.dump();
    // At 1.34 the page takes about 1796 x 858 of the 1920 x 1080 pixels, less than the 1.43 at
    // which its width would fill the screen.
    EXPECT_DOUBLE_EQ(size["fitScale"].get<double>(), 1.34);
}

TEST_F(X11Editor, ThePageStaysAtHomeAndOpensNoWindows) {
    attach();
    ASSERT_FALSE(versionShown().empty());
    const json home = ask("location.href", [](const json& j) { return j.is_string(); });
    ASSERT_TRUE(home.is_string());
    // rfind with position 0 looks only at the start, so this is a prefix test.
    EXPECT_EQ(home.get<std::string>().rfind("vesh-resource://app/", 0), 0u) << home;
    struct Case {
        const char* label;
        const char* script;
    };
    const Case cases[] = {
        {"link click", "(()=>{const a=document.createElement('a');a.href='https://example.com/';"
                       "document.body.appendChild(a);a.click();return 1;})()"},
        {"location", "(()=>{location.href='https://example.com/';return 1;})()"},
        {"file address", "(()=>{location.href='file:///etc/hostname';return 1;})()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The answer does not matter, and the short limit keeps a navigation that swallows it from
        // costing the full 30 seconds.
        ask(c.script, [](const json&) { return true; }, 2000);
        // Gives a navigation time to take effect before the address is read.
        host->run(500);
        EXPECT_EQ(ask("location.href", [](const json& j) { return j.is_string(); }, 3000), home);
    }
    EXPECT_EQ(ask("window.open('https://example.com/')===null", [](const json& j) { return j.is_boolean(); }),
              json(true));
    // Outside the served folder nothing is served.
    EXPECT_EQ(ask("fetch('/../../../../etc/hostname').then(r=>r.ok,()=>false)",
                  [](const json& j) { return j.is_boolean(); }),
              json(false));
}

TEST_F(X11Editor, RemovingClosesTheChildWindowAndAttachingAgainBindsEverythingAgain) {
    attach();
    ASSERT_EQ(versionShown(), "1.0.0.0");
    const std::vector<std::string> names = editor()->webview()->boundNames();
    ASSERT_EQ(view->removed(), kResultOk);
    // The child window may outlast removed() for a moment, so the loop runs until it is gone.
    host->runUntil([&] { return host->childrenOfClass("webview").empty(); }, 3000);
    EXPECT_TRUE(host->childrenOfClass("webview").empty());
    EXPECT_TRUE(host->frame().timers.empty());
    EXPECT_TRUE(host->frame().events.empty());

    // The frame from SetUp is still set, so no second setFrame() is needed.
    attach();
    std::vector<std::string> again = editor()->webview()->boundNames();
    again.erase(std::remove(again.begin(), again.end(), "probe"), again.end());
    // attach() binds the probe after the view's own names, so it is last in `names`. The order of
    // the rest must match as well.
    EXPECT_EQ(again, std::vector<std::string>(names.begin(), names.end() - 1));  // less the first probe
    EXPECT_EQ(versionShown(), "1.0.0.0");
    EXPECT_EQ(host->childrenOfClass("webview").size(), 1u);
}

TEST_F(X11Editor, AHostWindowDestroyedBeforeTheViewIsRemovedEndsNothing) {
    attach();
    ASSERT_EQ(versionShown(), "1.0.0.0");
    host->destroyWindow();
    // Lets the view meet the loss of its window before it is told to go; the second run gives late
    // callbacks their chance to fire.
    host->run(300);
    EXPECT_EQ(view->removed(), kResultOk);
    host->run(300);
    EXPECT_TRUE(host->frame().timers.empty());
}

// A frame without the Linux run loop.
class BareFrame : public FObject, public IPlugFrame {
public:
    tresult PLUGIN_API resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }
    // The interface map adds only IPlugFrame, so a query for the run loop finds nothing.
    OBJ_METHODS(BareFrame, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(IPlugFrame)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)
};

TEST_F(X11Editor, AFrameWithoutARunLoopIsRefusedWithOneMessage) {
    IPtr<BareFrame> bare = owned(new BareFrame());
    // The bare frame itself is accepted; the refusal comes at attached().
    ASSERT_EQ(view->setFrame(bare.get()), kResultOk);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(view->attached(host->parent(), kPlatformTypeX11EmbedWindowID), kResultFalse);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("run loop"), std::string::npos) << log;
    EXPECT_TRUE(host->childrenOfClass("webview").empty());
    // `bare` is released when the test body ends, before TearDown uses the view, so the host's
    // frame goes back first.
    view->setFrame(host->plugFrame());
}

}  // namespace

// Run plainly (no VESH_XVFB): a process that never had a display.
TEST(X11EditorWithoutDisplay, AttachedAnswersFalse) {
    if (underXvfb()) GTEST_SKIP() << "runs without a display";
    // GTK can connect through X11 or Wayland, so both variables are taken away before the
    // controller exists.
    vesh::test::ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    vesh::test::ScopedEnv noWayland{"WAYLAND_DISPLAY", std::nullopt};
    vesh::test::TempDir dir;
    vesh::test::ScopedEnv settingsFile{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    IPtr<Vst::Host::HostApplication> app = owned(new Vst::Host::HostApplication());
    IPtr<OlvarenVesh::OlvarenVeshController> controller = owned(new OlvarenVesh::OlvarenVeshController());
    ASSERT_EQ(controller->initialize(app->unknownCast()), kResultOk);
    IPtr<IPlugView> view = owned(controller->createView("editor"));
    ASSERT_TRUE(view);
    // This frame keeps timers, unlike BareFrame, so the refusal below is due to the display.
    IPtr<Vst::Host::PlugFrame> frame = owned(new Vst::Host::PlugFrame());
    view->setFrame(frame.get());
    // Support for the window type is answered without a display; only attaching needs one.
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t{0x400001}), kPlatformTypeX11EmbedWindowID),
              kResultFalse);
    EXPECT_TRUE(frame->timers.empty());
    // removed() also succeeds after a refused attach.
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    controller->terminate();
}
