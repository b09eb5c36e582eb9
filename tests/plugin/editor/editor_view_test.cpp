// The editor view's size model on a fake display and a host frame that
// records and answers resize requests as each test scripts it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "plugin/bindings/kit/script_bridge.h"
#include "plugin/controller/olvaren_vesh_controller.h"
#include "plugin/controller/ui_size_registry.h"
#include "plugin/editor/editor_view.h"
#include "plugin/editor/ui_size_functions.h"
#include "sdk/vst3/host/host_application.h"
#include "sdk/vst3/host/plug_frame.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace Steinberg;
using namespace OlvarenVesh;
using nlohmann::json;

namespace {

// One 1920 × 1080 monitor at 144 DPI with a 40-pixel panel.
int gMonitor = 0;
// Replaces the platform's display queries with fixed answers, so the expected sizes do not depend
// on the machine. The address of gMonitor serves merely as a monitor handle that is not null.
const vesh::platform::DisplayServices kFullHd = {
    [] { return vesh::platform::Monitor(&gMonitor); },
    [](void*) { return vesh::platform::Monitor(&gMonitor); },
    [](vesh::platform::Monitor, int& w, int& h) {
        w = 1920;
        // The work area: 1080 less the 40 pixels of the panel.
        h = 1040;
        return true;
    },
    [](vesh::platform::Monitor) { return 144.0; },
    [](void*) { return 144.0; },
    [] { return 96.0; },
    [](void*, const char*, int, int) { return true; },
};

class EditorViewSize : public ::testing::Test {
protected:
    // The fake display is installed before any view is made, since a view's opening size depends
    // on it.
    void SetUp() override {
        vesh::platform::setDisplayServices(&kFullHd);
        ASSERT_EQ(controller->initialize(app->unknownCast()), kResultOk);
        bridge.structSize = sizeof(VeshScriptBridge);
    }
    void TearDown() override {
        // The controller is shut down while the fake display is still in place; only then is it
        // taken away for the tests that follow.
        controller->terminate();
        vesh::platform::setDisplayServices(nullptr);
    }

    // Settings are stored on the controller before the view is created, because the view takes its
    // opening size from them. The {mode, scale, base} triple has 1340 as the base width of the
    // current layout.
    IPtr<VeshEditorView> makeView(const UiSize::Settings& settings) {
        UiSize::restoreSettings(controller.get(), settings);
        IPlugView* plain = createEditorView(controller.get(), "Vesh", {});
        // owned takes over the reference that createEditorView returned. The dynamic_cast gives
        // null for another kind of view, so a caller should check the result before using it.
        return owned(dynamic_cast<VeshEditorView*>(static_cast<vstwebview::WebviewPluginView*>(plain)));
    }
    void attach(VeshEditorView& view) {
        // The frame goes in before attaching, so that the view can already reach the host when it
        // is attached.
        view.setFrame(frame);
        ASSERT_EQ(view.attached(&bridge, VESH_SCRIPT_BRIDGE_TYPE), kResultOk);
    }
    static std::pair<int, int> size(VeshEditorView& view) {
        ViewRect r;
        view.getSize(&r);
        return {r.getWidth(), r.getHeight()};
    }

    vesh::test::TempDir dir;
    // The variable is set before the controller below is constructed, which keeps the tests away
    // from the user's own settings file.
    vesh::test::ScopedEnv settingsFile{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    IPtr<Vst::Host::HostApplication> app = owned(new Vst::Host::HostApplication());
    IPtr<OlvarenVeshController> controller = owned(new OlvarenVeshController());
    IPtr<Vst::Host::PlugFrame> frame = owned(new Vst::Host::PlugFrame());
    VeshScriptBridge bridge{};
};

using Size = std::pair<int, int>;

}  // namespace

TEST_F(EditorViewSize, OpensAtTheScaleTheDisplayAndSettingsCallFor) {
    struct Case {
        const char* name;
        UiSize::Settings settings;
        Size size;
    };
    // The unscaled view is 1340 by 640. At 144 DPI auto asks for 1.5, or 2010 by 960, which is
    // wider than the 1920 available; the fitting scale of 1.34 gives 1795.6 by 857.6, rounded to
    // 1796 by 858. A fixed 2.0 stored with base 1340 is left at 2680 by 1280.
    const Case cases[] = {
        {"auto at 144 DPI is capped by the work area", {UiSize::kAutoMode, 1.0, 1340}, {1796, 858}},
        {"fixed 2.0 of this layout is not reduced", {UiSize::kFixedMode, 2.0, 1340}, {2680, 1280}},
        {"legacy fixed 2.0 is reduced", {UiSize::kFixedMode, 2.0, 1040}, {1796, 858}},
    };
    for (const Case& c : cases) {
        IPtr<VeshEditorView> view = makeView(c.settings);
        ASSERT_TRUE(view) << c.name;
        EXPECT_EQ(size(*view), c.size) << c.name;
    }
}

TEST_F(EditorViewSize, TheFirstAttachRewritesALegacySetting) {
    IPtr<VeshEditorView> view = makeView({UiSize::kFixedMode, 2.0, 1040});
    attach(*view);
    // After the attach the stored setting has the reduced scale and the current base, so the next
    // opening no longer treats it as a legacy one.
    const UiSize::Settings stored = UiSize::settingsFor(controller.get());
    EXPECT_EQ(stored.mode, UiSize::kFixedMode);
    EXPECT_DOUBLE_EQ(stored.scale, 1.34);
    EXPECT_EQ(stored.base, 1340);
    // The registry knows the view only between attached and removed, which lets calls made with
    // just a controller find it.
    EXPECT_EQ(UiSize::registry().findView(controller.get()), view.get());
    view->removed();
    EXPECT_EQ(UiSize::registry().findView(controller.get()), nullptr);
}

TEST_F(EditorViewSize, HostResizesAreUserChoicesUnlessTheyEchoTheView) {
    IPtr<VeshEditorView> view = makeView({UiSize::kAutoMode, 1.0, 1340});
    attach(*view);
    ASSERT_EQ(view->setContentScaleFactor(1.25f), kResultOk);  // auto mode follows the host
    ASSERT_EQ(size(*view), Size(1675, 800));

    // Two pixels wider and one higher than 1675 by 800: close enough to be taken for the host's
    // rounding of the view's own size, so auto mode stays.
    ViewRect echo(0, 0, 1677, 801);
    ASSERT_EQ(view->onSize(&echo), kResultOk);
    EXPECT_EQ(view->settings().mode, UiSize::kAutoMode);

    // Five pixels wider is a real resize. It switches to fixed mode with scale 1.25, which the
    // height gives exactly (800 / 640), while the width alone would give about 1.254.
    ViewRect user(0, 0, 1680, 800);
    ASSERT_EQ(view->onSize(&user), kResultOk);
    EXPECT_EQ(view->settings().mode, UiSize::kFixedMode);
    EXPECT_DOUBLE_EQ(view->settings().scale, 1.25);
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
    view->removed();
}

TEST_F(EditorViewSize, CheckSizeConstraintThroughTheView) {
    IPtr<VeshEditorView> view = makeView({UiSize::kFixedMode, 1.0, 1340});
    attach(*view);
    // Only the width differs from the current 1340 by 640, so the answer follows the width and not
    // the unchanged height. 2000 / 1340 is about 1.49, above the fitting 1.34, hence 1796 by 858.
    ViewRect proposed(0, 0, 2000, 640);
    ASSERT_EQ(view->checkSizeConstraint(&proposed), kResultOk);
    EXPECT_EQ(Size(proposed.getWidth(), proposed.getHeight()), Size(1796, 858));
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
    EXPECT_EQ(view->canResize(), kResultTrue);
    view->removed();
}

TEST_F(EditorViewSize, SetUiScaleResizesThroughTheHost) {
    IPtr<VeshEditorView> view = makeView({UiSize::kFixedMode, 1.0, 1340});
    attach(*view);
    // Drops whatever attaching asked for, so the count below covers only the call under test.
    frame->requests.clear();

    EXPECT_EQ(uiSetUiScale(controller.get(), json::array({1.234})), json(true));
    ASSERT_EQ(frame->requests.size(), 1u);
    // 1340 * 1.234 = 1653.56 and 640 * 1.234 = 789.76, each rounded to the nearest pixel. The
    // stored scale keeps 1.234 and is not worked back from the pixels.
    EXPECT_EQ(frame->requests[0], Size(1654, 790));
    EXPECT_EQ(size(*view), Size(1654, 790));
    EXPECT_DOUBLE_EQ(UiSize::settingsFor(controller.get()).scale, 1.234);

    // A number that is too large is clamped to 2.0 and accepted, whereas the values below are
    // refused outright: zero, an unknown word, a bool, no argument and a bare number outside an
    // array.
    EXPECT_EQ(uiSetUiScale(controller.get(), json::array({5})), json(true));
    EXPECT_DOUBLE_EQ(UiSize::settingsFor(controller.get()).scale, 2.0);
    for (const json& refused : {json::array({0}), json::array({"Auto"}), json::array({true}), json::array(), json(1.5)})
        EXPECT_EQ(uiSetUiScale(controller.get(), refused), json(false)) << refused.dump();

    // A host that refuses: nothing changes.
    frame->answer = kResultFalse;
    EXPECT_EQ(uiSetUiScale(controller.get(), json::array({1.5})), json(false));
    EXPECT_DOUBLE_EQ(view->settings().scale, 2.0);
    // Still the size for 2.0, so the refused 1.5 left neither a new setting nor a new size.
    EXPECT_EQ(size(*view), Size(2680, 1280));

    // A host that answers without calling onSize: the view applies the size.
    frame->answer = kResultOk;
    frame->echo = false;
    EXPECT_EQ(uiSetUiScale(controller.get(), json::array({1.25})), json(true));
    EXPECT_EQ(size(*view), Size(1675, 800));

    // A change asked for while the host resizes is carried out afterwards.
    frame->echo = true;
    // The deferred change makes its own resize request, which runs this callback again; the flag
    // keeps it from asking without end.
    bool nested = false;
    frame->during = [&] {
        if (nested) return;
        nested = true;
        view->useFixedScale(1.5);
    };
    EXPECT_EQ(uiSetUiScale(controller.get(), json::array({1.0})), json(true));
    frame->during = nullptr;
    // The size for 1.5, not for the 1.0 of the outer call: the later request wins, and it is not
    // lost for having arrived during a resize.
    EXPECT_EQ(size(*view), Size(2010, 960));

    const json state = uiGetUiSize(controller.get());
    EXPECT_EQ(state["mode"], "fixed");
    EXPECT_EQ(state["scale"], 1.5);
    EXPECT_EQ(state["resizable"], true);
    // The largest scale that fits the fake work area, reported independently of the scale in use.
    EXPECT_EQ(state["fitScale"], 1.34);
    view->removed();
}

TEST_F(EditorViewSize, ContentScaleInFixedModeChangesOnlyTheAutoScale) {
    IPtr<VeshEditorView> view = makeView({UiSize::kFixedMode, 1.25, 1340});
    attach(*view);
    frame->requests.clear();
    // In fixed mode the host's factor is accepted and remembered as the auto scale, but no resize
    // is requested. A factor of 0 is refused and must not replace the 1.5.
    EXPECT_EQ(view->setContentScaleFactor(1.5f), kResultOk);
    EXPECT_EQ(view->setContentScaleFactor(0.0f), kResultFalse);
    EXPECT_TRUE(frame->requests.empty());
    const json state = uiGetUiSize(controller.get());
    EXPECT_EQ(state["autoScale"], 1.5);
    EXPECT_EQ(state["scale"], 1.25);
    view->removed();
}

TEST_F(EditorViewSize, WithoutAViewGetUiSizeAnswersTheStoredSettings) {
    UiSize::restoreSettings(controller.get(), {UiSize::kFixedMode, 1.5, 1340});
    const json state = uiGetUiSize(controller.get());
    EXPECT_EQ(state["resizable"], false);
    // With no view there is nothing to measure against, so the fitting scale is the upper limit of
    // 2.0 and not the 1.34 of the fake display.
    EXPECT_EQ(state["fitScale"], 2.0);
    EXPECT_EQ(state["mode"], "fixed");
    EXPECT_EQ(state["scale"], 1.5);
    EXPECT_EQ(state["fixedScale"], 1.5);
    // Setting a scale needs an attached view, so the call fails instead of changing the stored
    // value unseen.
    EXPECT_EQ(uiSetUiScale(controller.get(), json::array({1.25})), json(false));
}

TEST_F(EditorViewSize, MachineSettingsAreWrittenOnDetachOnlyWhenTheyDiffer) {
    const std::filesystem::path file = dir / "settings.json";
    // Reads the raw bytes, so that a rewrite with the same meaning but another layout would be
    // noticed too.
    auto bytes = [&] {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    IPtr<VeshEditorView> view = makeView({UiSize::kFixedMode, 1.25, 1340});
    attach(*view);
    EXPECT_EQ(uiSetUiScale(controller.get(), json::array({1.5})), json(true));
    EXPECT_FALSE(std::filesystem::exists(file));  // not before the view is removed
    view->removed();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(UiSize::machineUiSettings().scale, 1.5);
    const std::string first = bytes();
    const auto stamp = std::filesystem::last_write_time(file);

    // Attaching and removing again without a change must not touch the file: the time stamp would
    // reveal a rewrite that left the bytes equal.
    attach(*view);
    view->removed();
    EXPECT_EQ(bytes(), first);
    EXPECT_EQ(std::filesystem::last_write_time(file), stamp);

    // Two controllers keep two entries.
    IPtr<OlvarenVeshController> other = owned(new OlvarenVeshController());
    ASSERT_EQ(other->initialize(app->unknownCast()), kResultOk);
    // Storing 0.75 for the second controller must leave the 1.5 of the first alone, since settings
    // are looked up by controller.
    UiSize::restoreSettings(other.get(), {UiSize::kFixedMode, 0.75, 1340});
    EXPECT_DOUBLE_EQ(UiSize::settingsFor(other.get()).scale, 0.75);
    EXPECT_DOUBLE_EQ(UiSize::settingsFor(controller.get()).scale, 1.5);
    other->terminate();
}
