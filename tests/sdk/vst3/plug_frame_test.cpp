// The test host's window frame: resize answers as scripted, the run loop
// offered through queryInterface and its callbacks fired by hand.

#include <gtest/gtest.h>

#include "sdk/vst3/helpers/plugin_view.h"
#include "sdk/vst3/host/plug_frame.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

struct Ticker : FObject, Linux::ITimerHandler, Linux::IEventHandler {
    void PLUGIN_API onTimer() override { ++ticks; }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override { lastFd = fd; }
    DEFINE_INTERFACES
    DEF_INTERFACE(Linux::ITimerHandler)
    DEF_INTERFACE(Linux::IEventHandler)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)
    int ticks = 0;
    int lastFd = -1;
};

}  // namespace

TEST(PlugFrame, ResizeAnswersAsScriptedAndTellsTheView) {
    IPtr<Host::PlugFrame> frame = owned(new Host::PlugFrame());
    IPtr<CPluginView> view = owned(new CPluginView());
    ViewRect wanted(0, 0, 300, 200);
    EXPECT_EQ(frame->resizeView(view, &wanted), kResultOk);
    ViewRect now;
    view->getSize(&now);
    EXPECT_EQ(now.getWidth(), 300);

    frame->answer = kResultFalse;
    ViewRect refused(0, 0, 10, 10);
    EXPECT_EQ(frame->resizeView(view, &refused), kResultFalse);
    view->getSize(&now);
    EXPECT_EQ(now.getWidth(), 300);
    EXPECT_EQ(frame->requests.size(), 2u);
    EXPECT_EQ(frame->resizeView(view, nullptr), kInvalidArgument);
}

TEST(PlugFrame, OffersTheRunLoopAndFiresItsCallbacks) {
    IPtr<Host::PlugFrame> frame = owned(new Host::PlugFrame());
    FUnknownPtr<Linux::IRunLoop> loop(static_cast<IPlugFrame*>(frame.get()));
    ASSERT_TRUE(loop);
    IPtr<Ticker> ticker = owned(new Ticker());
    EXPECT_EQ(loop->registerTimer(ticker, 16), kResultOk);
    EXPECT_EQ(loop->registerTimer(ticker, 0), kInvalidArgument);
    EXPECT_EQ(loop->registerEventHandler(ticker, 7), kResultOk);
    frame->fireTimers();
    frame->fireEvent(7);
    EXPECT_EQ(ticker->ticks, 1);
    EXPECT_EQ(ticker->lastFd, 7);
    EXPECT_EQ(loop->unregisterTimer(ticker), kResultOk);
    EXPECT_EQ(loop->unregisterTimer(ticker), kResultFalse);
    EXPECT_EQ(loop->unregisterEventHandler(ticker), kResultOk);
    frame->fireTimers();
    EXPECT_EQ(ticker->ticks, 1);
}
