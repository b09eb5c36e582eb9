// The controller's lifecycle: initialize, connect, views, editorDestroyed
// and terminate, with the hooks of the later features recorded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/amp/catalogue/amp_catalogue_access.h"
#include "plugin/bindings/kit/webview_controller_bindings.h"
#include "plugin/controller/ui_size_registry.h"
#include "plugin/editor/editor_view.h"
#include "plugin/editor/vesh_bindings.h"
#include "sdk/vst3/host/component_handler.h"
#include "sdk/vst3/host/host_application.h"
#include "tests/plugin/controller/controller_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using vesh::test::RecordingController;
using vesh::test::RecordingPeer;
using vesh::test::ScopedEnv;
using vesh::test::TempDir;

namespace {

// The tests drive a controller in the order a host would: initialize, then connect or createView
// where needed, then terminate. Between the steps they read the recorded log and the controller's
// amp, midi, tuner and editor parts directly to see what changed. The fixture's members are built
// in declaration order, so the settings path is redirected before the controller exists, and they
// are destroyed in reverse, so the controller goes before the host and the folder. Dropping the
// last reference to a view destroys it, and that is what triggers editorDestroyed.
class ControllerLifecycle : public ::testing::Test {
protected:
    TempDir dir;
    // Uses dir and so must be declared after it. The file does not exist until a test writes it,
    // which keeps the settings of the machine running the tests out of the results.
    ScopedEnv settingsFile{"VESH_SETTINGS_FILE", (dir / "settings.json").string()};
    IPtr<Host::HostApplication> host = owned(new Host::HostApplication());
    IPtr<RecordingController> controller = owned(new RecordingController());
};

// A view made by createView, released by the host when it is done.
IPtr<IPlugView> makeView(RecordingController& controller, FIDString name) {
    // createView returns its result with one reference, which owned takes over without adding
    // another. Dropping the returned pointer therefore destroys the view at once.
    return owned(controller.createView(name));
}

}  // namespace

TEST_F(ControllerLifecycle, InitializeRunsItsStepsInOrder) {
    EXPECT_FALSE(OlvarenVesh::UiSize::isRegistered(controller.get()));
    // The targets are 0 here and must be -1 after initialize, so the later check proves that
    // initialize wrote them.
    for (int32 target : controller->midi().midiCurveTargets) EXPECT_EQ(target, 0);

    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);

    // Read after initialize, so the expected log and flags hold for whichever channel the
    // controller picked.
    const int channel = controller->currentAmpChannel();
    const std::vector<std::string> expected = {
        "registerSoundParameters",   "updateAmpParameterTitles off", "captureDefaultValues",
        "markChannelUsed " + std::to_string(channel), "addMidiParameters", "midiAttach",
        "buildFactoryProgramList",
    };
    // Compares the whole list, so a missing, repeated or reordered step fails as well as a wrong
    // one.
    EXPECT_EQ(controller->log, expected);
    EXPECT_TRUE(OlvarenVesh::UiSize::isRegistered(controller.get()));
    EXPECT_EQ(controller->amp().rememberedAmpChannel, channel);

    const std::size_t channels = OlvarenVesh::ampChannels().size();
    EXPECT_EQ(controller->amp().ampChannelInfos.size(), channels);
    ASSERT_EQ(controller->amp().usedChannels.size(), channels);
    // Just the current channel may be marked. With channel 0 of three the flags must be true,
    // false, false.
    for (std::size_t i = 0; i < channels; ++i)
        EXPECT_EQ(controller->amp().usedChannels[i], static_cast<int>(i) == channel) << "channel " << i;
    for (int32 target : controller->midi().midiCurveTargets) EXPECT_EQ(target, -1);
    EXPECT_EQ(controller->terminate(), kResultOk);
}

TEST_F(ControllerLifecycle, SecondInitializeAnswersTheBaseFailureAndDoesNothing) {
    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
    // Without this the steps of the first initialize would still be in the log and hide whether
    // the second one ran any.
    controller->log.clear();
    EXPECT_EQ(controller->initialize(host->unknownCast()), kResultFalse);
    EXPECT_TRUE(controller->log.empty());
    controller->terminate();
}

TEST_F(ControllerLifecycle, InitializeTakesTheMachineUiSettings) {
    // Has to be written before initialize, because that is when the settings are taken over.
    dir.write("settings.json", R"({"ui": {"mode": "fixed", "scale": 1.25}})");
    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
    const auto settings = OlvarenVesh::UiSize::settingsFor(controller.get());
    EXPECT_EQ(settings.mode, OlvarenVesh::UiSize::kFixedMode);
    EXPECT_DOUBLE_EQ(settings.scale, 1.25);
    EXPECT_EQ(settings.base, 1040);  // a fixed setting without a base is a legacy one
    controller->terminate();
}

TEST_F(ControllerLifecycle, ConnectSendsTheCurveTableOnlyWhenTheBaseConnects) {
    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
    IPtr<RecordingPeer> peer = owned(new RecordingPeer());

    ASSERT_EQ(controller->connect(peer), kResultOk);
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(peer->received[0].id, "VeshMidiCurves");
    // The table is sent even when it holds no curves, as an empty array.
    EXPECT_EQ(peer->received[0].json, "[]");

    // Already connected, and a null peer: the base refuses, nothing is sent.
    IPtr<RecordingPeer> other = owned(new RecordingPeer());
    EXPECT_EQ(controller->connect(other), kResultFalse);
    EXPECT_EQ(controller->connect(nullptr), kInvalidArgument);
    EXPECT_EQ(peer->received.size(), 1u);
    EXPECT_TRUE(other->received.empty());
    controller->terminate();
}

TEST_F(ControllerLifecycle, CreateViewAnswersOnlyTheExactEditorName) {
    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
    // Covers a different case, a trailing space, an empty name, a mere prefix and null: the name
    // has to match as a whole.
    const FIDString refused[] = {"Editor", "editor ", "", "edit", nullptr};
    for (FIDString name : refused) {
        EXPECT_EQ(controller->createView(name), nullptr) << (name ? name : "null");
        // Bindings come into being with an accepted view, so a refused name must leave both
        // pointers null.
        EXPECT_EQ(controller->editor().controllerBindings, nullptr);
        EXPECT_EQ(controller->editor().pageBindings, nullptr);
    }
    controller->terminate();
}

TEST_F(ControllerLifecycle, TwoEditorViewsShareOnePairOfBindings) {
    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
    IPtr<IPlugView> first = makeView(*controller, "editor");
    IPtr<IPlugView> second = makeView(*controller, "editor");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());

    auto* a = dynamic_cast<OlvarenVesh::VeshEditorView*>(first.get());
    auto* b = dynamic_cast<OlvarenVesh::VeshEditorView*>(second.get());
    ASSERT_TRUE(a && b);
    // The order counts in this comparison: the controller bindings come first, then the page
    // bindings. Both views must hold the same two objects, not equal copies.
    const std::vector<vstwebview::Bindings*> expected = {controller->editor().controllerBindings.get(),
                                                         controller->editor().pageBindings.get()};
    EXPECT_EQ(a->bindings(), expected);
    EXPECT_EQ(b->bindings(), expected);
    EXPECT_EQ(a->title(), "OlvarenVesh");
    auto* page = dynamic_cast<OlvarenVesh::VeshBindings*>(controller->editor().pageBindings.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->controller(), controller.get());
    EXPECT_EQ(controller->editor().controllerBindings->controller(), controller.get());

    // This is the only reference to the first view, so it is destroyed here. The log then shows
    // one entry per closed view, rather than a single one when the last view goes.
    first = nullptr;
    EXPECT_EQ(std::count(controller->log.begin(), controller->log.end(), "editorDestroyed"), 1);
    second = nullptr;
    EXPECT_EQ(std::count(controller->log.begin(), controller->log.end(), "editorDestroyed"), 2);
    EXPECT_NE(controller->editor().pageBindings, nullptr);  // kept for the controller's life
    controller->terminate();
}

TEST_F(ControllerLifecycle, ViewSizeFollowsTheControllerSettings) {
    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
    struct Case {
        const char* name;
        OlvarenVesh::UiSize::Settings settings;
        int32 width;
        int32 height;
    };
    // The expected sizes are the base of 1340 by 640 times the fixed scale: 1.5 gives 2010 by 960,
    // and 0.75 gives 1005 by 480.
    const Case cases[] = {
        {"default", {}, 1340, 640},
        {"fixed 1.5", {OlvarenVesh::UiSize::kFixedMode, 1.5, 1340}, 2010, 960},
        {"fixed 0.75", {OlvarenVesh::UiSize::kFixedMode, 0.75, 1340}, 1005, 480},
        // Auto mode follows the display (unknown here: 96 DPI), not the stored scale.
        {"auto", {OlvarenVesh::UiSize::kAutoMode, 5.0, 1340}, 1340, 640},
    };
    for (const Case& c : cases) {
        // The settings must be in place before the view is made, so each round restores them first
        // and then opens a new view.
        OlvarenVesh::UiSize::restoreSettings(controller.get(), c.settings);
        IPtr<IPlugView> view = makeView(*controller, "editor");
        ASSERT_TRUE(view) << c.name;
        ViewRect rect;
        ASSERT_EQ(view->getSize(&rect), kResultTrue);
        EXPECT_EQ(rect.getWidth(), c.width) << c.name;
        EXPECT_EQ(rect.getHeight(), c.height) << c.name;
    }
    controller->terminate();
}

TEST_F(ControllerLifecycle, EditorDestroyedStopsTheTunerAndCancelsLearn) {
    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
    IPtr<Host::ComponentHandler> handler = owned(new Host::ComponentHandler());
    // The handler has to be set first, since the cancelled learn is reported to the host through
    // it.
    ASSERT_EQ(controller->setComponentHandler(handler), kResultTrue);

    IPtr<IPlugView> view = makeView(*controller, "editor");
    ASSERT_TRUE(view);
    controller->addPlainParameter(900);
    // A bare page object is bound by hand, so the test can watch the page being dropped without
    // opening a window.
    vstwebview::Webview page;
    controller->editor().controllerBindings->Bind(&page);
    ASSERT_TRUE(controller->editor().controllerBindings->hasPage());
    ASSERT_TRUE(controller->editor().controllerBindings->subscribe(900));

    // The controller and the analyser share one feed, so the test can still read listening and
    // mute after the analyser has stopped. Both flags start as true to show that closing the view
    // clears them.
    controller->tuner().tunerFeed = std::make_shared<OlvarenVesh::TunerFeed>();
    controller->tuner().tunerFeed->listening = true;
    controller->tuner().tunerFeed->mute = true;
    controller->tuner().tunerAnalyser.start(controller->tuner().tunerFeed);
    controller->tuner().tunerActive = true;
    controller->midi().midiLearning = true;
    ASSERT_TRUE(controller->tuner().tunerAnalyser.isRunning());

    // Drops the only reference to the view; the checks below all follow from that.
    view = nullptr;
    EXPECT_FALSE(controller->tuner().tunerAnalyser.isRunning());
    EXPECT_FALSE(controller->tuner().tunerFeed->listening);
    EXPECT_FALSE(controller->tuner().tunerFeed->mute);
    EXPECT_FALSE(controller->tuner().tunerActive);
    EXPECT_FALSE(controller->midi().midiLearning);
    // Exactly one call is expected: the flag tells the host to ask again for its MIDI controller
    // assignments, which a cancelled learn may have changed.
    ASSERT_EQ(handler->calls().size(), 1u);
    EXPECT_EQ(handler->calls()[0].kind, Host::HandlerCall::kRestartComponent);
    EXPECT_EQ(handler->calls()[0].flags, kMidiCCAssignmentChanged);
    // The page is gone; its subscriptions stay until terminate.
    EXPECT_FALSE(controller->editor().controllerBindings->hasPage());
    EXPECT_TRUE(controller->editor().controllerBindings->isSubscribed(900));

    // Without a learn in progress the host is not told.
    handler->clear();
    // The returned pointer is not kept, so the view opens and closes within this statement.
    // midiLearning was already cleared above, hence the empty call list.
    makeView(*controller, "editor");
    EXPECT_TRUE(handler->calls().empty());
    controller->terminate();
}

TEST_F(ControllerLifecycle, TerminateWithoutAnyViewRunsEveryStep) {
    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
    controller->tuner().tunerFeed = std::make_shared<OlvarenVesh::TunerFeed>();
    controller->tuner().tunerFeed->listening = true;
    controller->tuner().tunerFeed->mute = true;
    controller->tuner().tunerAnalyser.start(controller->tuner().tunerFeed);
    controller->tuner().tunerActive = true;
    controller->log.clear();

    EXPECT_EQ(controller->terminate(), kResultOk);
    // editorDestroyed is absent because no view was ever made, so the tuner must have been stopped
    // by terminate itself.
    EXPECT_EQ(controller->log, std::vector<std::string>{"midiDetach"});
    EXPECT_FALSE(controller->tuner().tunerAnalyser.isRunning());
    EXPECT_FALSE(controller->tuner().tunerFeed->listening);
    EXPECT_FALSE(controller->tuner().tunerFeed->mute);
    EXPECT_FALSE(controller->tuner().tunerActive);
    EXPECT_FALSE(OlvarenVesh::UiSize::isRegistered(controller.get()));
    // The base drops the host context in its own terminate, so null here shows that the call went
    // through to it.
    EXPECT_EQ(controller->getHostContext(), nullptr);
    // Still null, as no view was created: terminate has to cope with bindings that do not exist.
    EXPECT_EQ(controller->editor().controllerBindings, nullptr);
}

TEST_F(ControllerLifecycle, TerminateDropsSubscriptionsAndDisconnects) {
    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
    IPtr<RecordingPeer> peer = owned(new RecordingPeer());
    ASSERT_EQ(controller->connect(peer), kResultOk);
    IPtr<IPlugView> view = makeView(*controller, "editor");
    controller->addPlainParameter(200);
    ASSERT_TRUE(controller->editor().controllerBindings->subscribe(200));
    // Set while the view is still open, so that terminate and not the closing of the view has to
    // clear it.
    controller->midi().midiLearning = true;

    EXPECT_EQ(controller->terminate(), kResultOk);
    EXPECT_FALSE(controller->editor().controllerBindings->hasSubscriptions());
    EXPECT_FALSE(controller->midi().midiLearning);
    EXPECT_EQ(controller->getPeer(), nullptr);
    // The view outlives terminate here, as it can when a host releases things late. Its
    // destruction still calls back into the controller, which the fixture keeps alive.
    view = nullptr;
}

TEST_F(ControllerLifecycle, ReleaseWithoutTerminateLeavesNoRegistryEntry) {
    // Kept as a key only. Once the fixture's reference is dropped the object is gone, so the
    // address may be looked up but not followed.
    const OlvarenVesh::OlvarenVeshController* address = controller.get();
    ASSERT_EQ(controller->initialize(host->unknownCast()), kResultOk);
    controller = nullptr;
    EXPECT_FALSE(OlvarenVesh::UiSize::isRegistered(address));
}

TEST_F(ControllerLifecycle, HelpAboutAndComponentState) {
    // The argument is the SDK's onlyCheck flag. Asking whether help exists and asking to open it
    // get the same refusal, and neither needs initialize first.
    EXPECT_EQ(controller->openHelp(false), kResultFalse);
    EXPECT_EQ(controller->openHelp(true), kResultFalse);
    EXPECT_EQ(controller->openAboutBox(false), kResultFalse);
    EXPECT_EQ(controller->openAboutBox(true), kResultFalse);
    EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
}
