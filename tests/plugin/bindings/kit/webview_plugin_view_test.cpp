// The kit's plug-in view on the script bridge type: what the host sees when
// the view is attached, used and removed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/bindings/kit/script_bridge.h"
#include "plugin/bindings/kit/webview_controller_bindings.h"
#include "plugin/bindings/kit/webview_plugin_view.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/editor/editor_view.h"
#include "sdk/vst3/host/host_application.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace Steinberg;
using nlohmann::json;

namespace {

// A host that records what the plug-in asks of the page, in order.
struct RecordingBridge {
    // The lambdas capture nothing, so that they convert to plain function pointers, and find their
    // object through the host pointer. That pointer is this object's address, so a copy or a move
    // would leave the bridge pointing at the old one.
    RecordingBridge() {
        // The view compares this size on attach and refuses a bridge that is too small.
        bridge.structSize = sizeof(VeshScriptBridge);
        bridge.host = this;
        bridge.openPage = [](void* h, const char* root, const char* path, const char* script) {
            auto& self = *static_cast<RecordingBridge*>(h);
            self.log.push_back(std::string("open ") + root + " " + path);
            // Kept apart from the log, where the long script would make the comparisons
            // unreadable.
            self.kitScript = script;
        };
        bridge.closePage = [](void* h) { static_cast<RecordingBridge*>(h)->log.push_back("close"); };
        // Scripts have their own list, so the log holds only page events and bindings.
        bridge.runScript = [](void* h, const char* s) { static_cast<RecordingBridge*>(h)->scripts.push_back(s); };
        bridge.setZoom = [](void* h, double z) {
            // std::to_string writes six decimals, so 1.25 is logged as "zoom 1.250000".
            static_cast<RecordingBridge*>(h)->log.push_back("zoom " + std::to_string(z));
        };
    }
    // The braces set every member to zero first, so deliver and page are null until a view fills
    // them in.
    VeshScriptBridge bridge{};
    std::vector<std::string> log;
    std::vector<std::string> scripts;
    std::string kitScript;
};

struct LoggingBindings : vstwebview::Bindings {
    LoggingBindings(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void Bind(vstwebview::Webview* webview) override {
        log.push_back("bind " + name + (webview ? "" : " null"));
        // The function answers with the name of its own object, so an answer tells which binding
        // served the call.
        webview->Bind(name, [this](vstwebview::Webview*, int, const std::string&, const json&) { return json(name); });
    }
    std::string name;
    // A reference to the host's log: bindings and bridge events share one sequence, which is what
    // makes their order testable. The log must outlive this object.
    std::vector<std::string>& log;
};

}  // namespace

TEST(WebviewPluginView, AttachBindsInListOrderThenOpensThePage) {
    RecordingBridge host;
    LoggingBindings first("first", host.log), second("second", host.log);
    // The view gets plain pointers to the bindings, which stay owned by the test and are declared
    // before the view so that they outlive it.
    IPtr<vstwebview::WebviewPluginView> view =
        owned(new vstwebview::WebviewPluginView(nullptr, {&first, &second}, ViewRect(0, 0, 1340, 640), "Title",
                                                "/res"));
    // The factor is kept and handed to the bridge on attach, as the first entry of the log below.
    view->setZoomFactor(1.25);  // before any web view exists
    EXPECT_EQ(view->webview(), nullptr);

    EXPECT_EQ(view->isPlatformTypeSupported(VESH_SCRIPT_BRIDGE_TYPE), kResultTrue);
    // Type names must match exactly: the last one differs from the supported X11 name only in
    // case.
    for (const char* other : {"HWND", "NSView", "", "x11embedwindowid"})
        EXPECT_EQ(view->isPlatformTypeSupported(other), kResultFalse) << other;
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    // No frame, so no run loop to pump the window engine: refused.
    EXPECT_EQ(view->attached(&host.bridge, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(view->attached(nullptr, VESH_SCRIPT_BRIDGE_TYPE), kResultFalse);
    // The refused attempts have bound nothing and sent nothing to the bridge.
    EXPECT_TRUE(host.log.empty());

    ASSERT_EQ(view->attached(&host.bridge, VESH_SCRIPT_BRIDGE_TYPE), kResultOk);
    // Binding has to come before opening, because openPage is given the script that defines the
    // bound names.
    EXPECT_EQ(host.log, (std::vector<std::string>{"zoom 1.250000", "bind first", "bind second",
                                                  "open /res /editor/index.html"}));
    EXPECT_NE(host.kitScript.find(R"(var n="first")"), std::string::npos);
    EXPECT_NE(host.kitScript.find(R"(var n="second")"), std::string::npos);
    ASSERT_NE(view->webview(), nullptr);
    // The parent pointer given to attached() is passed on as it is.
    EXPECT_EQ(view->webview()->nativeWindow(), &host.bridge);
    EXPECT_EQ(view->attached(&host.bridge, VESH_SCRIPT_BRIDGE_TYPE), kResultFalse);  // already attached

    // A posted text comes back as the resolve script.
    ASSERT_NE(host.bridge.deliver, nullptr);
    // The page pointer goes back to the view side with each text, as the host pointer does in the
    // other direction.
    host.bridge.deliver(host.bridge.page, R"({"id":4,"method":"second","params":[]})");
    host.bridge.deliver(host.bridge.page, R"({"id":5,"method":"third","params":[]})");
    // One script for two calls: "third" is not bound, so call 5 gets no answer.
    EXPECT_EQ(host.scripts, std::vector<std::string>{R"(window._rpc[4].resolve("second"); delete window._rpc[4])"});

    view->setZoomFactor(1.5);
    EXPECT_EQ(host.log.back(), "zoom 1.500000");
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.5);

    host.log.clear();
    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(host.log, std::vector<std::string>{"close"});
    // Both are cleared on removal, so the host has no way left to call into a web view that no
    // longer exists.
    EXPECT_EQ(host.bridge.deliver, nullptr);
    EXPECT_EQ(host.bridge.page, nullptr);
    EXPECT_EQ(view->webview(), nullptr);

    // Each attach makes a new web view and binds again.
    host.log.clear();
    ASSERT_EQ(view->attached(&host.bridge, VESH_SCRIPT_BRIDGE_TYPE), kResultOk);
    // Zoom, two bindings and open, as on the first attach.
    EXPECT_EQ(host.log.size(), 4u);
    // Dropping the last reference runs the destructor without a call to removed() first.
    view = nullptr;  // destroyed while attached: the page is closed
    EXPECT_EQ(host.log.back(), "close");
}

TEST(WebviewPluginView, TooSmallABridgeIsRefused) {
    RecordingBridge host;
    // One byte short is enough for a refusal; the size is checked before anything is called.
    host.bridge.structSize = sizeof(VeshScriptBridge) - 1;
    IPtr<vstwebview::WebviewPluginView> view =
        owned(new vstwebview::WebviewPluginView(nullptr, {}, ViewRect(0, 0, 10, 10), "", "/res"));
    EXPECT_EQ(view->attached(&host.bridge, VESH_SCRIPT_BRIDGE_TYPE), kResultFalse);
    EXPECT_EQ(view->webview(), nullptr);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(view->removed(), kResultOk);  // a host may still remove it
}

// The controller's editor view: the kit's functions and the plug-in's are
// in the page, and parameter changes reach it while it is open only.
TEST(WebviewPluginView, TheEditorViewOfTheControllerCarriesBothBindingObjects) {
    vesh::test::TempDir dir;
    // Set before the controller exists, so its settings go to the temporary folder.
    vesh::test::ScopedEnv settingsFile{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    IPtr<Vst::Host::HostApplication> app = owned(new Vst::Host::HostApplication());
    IPtr<OlvarenVesh::OlvarenVeshController> controller = owned(new OlvarenVesh::OlvarenVeshController());
    ASSERT_EQ(controller->initialize(app->unknownCast()), kResultOk);

    RecordingBridge host;
    // createView() returns a reference that the caller has to release; owned() takes it over
    // without adding another.
    IPtr<IPlugView> view = owned(controller->createView("editor"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->attached(&host.bridge, VESH_SCRIPT_BRIDGE_TYPE), kResultOk);
    // The host's interface has no access to the web view, so the test goes through the concrete
    // type.
    auto* editor = dynamic_cast<OlvarenVesh::VeshEditorView*>(view.get());
    ASSERT_NE(editor, nullptr);
    const std::vector<std::string>& names = editor->webview()->boundNames();
    ASSERT_FALSE(names.empty());
    // The kit's functions are bound before the plug-in's own, so one of them is at the front.
    EXPECT_EQ(names.front(), "getParameterObject");
    EXPECT_NE(std::find(names.begin(), names.end(), "getPluginVersion"), names.end());
    EXPECT_TRUE(controller->editor().controllerBindings->hasPage());

    host.bridge.deliver(host.bridge.page, R"({"id":1,"method":"getPluginVersion","params":[]})");
    EXPECT_EQ(host.scripts, std::vector<std::string>{R"(window._rpc[1].resolve("1.0.0.0"); delete window._rpc[1])"});

    view->removed();
    // Removing the view is enough to detach the page from the controller's bindings, even while
    // the view object still exists.
    EXPECT_FALSE(controller->editor().controllerBindings->hasPage());
    // The view is released before the controller is terminated.
    view = nullptr;
    controller->terminate();
}
