#pragma once
// A host window frame for tests: it records every resizeView, answers as
// the test scripts it (optionally telling the view its new size, as hosts
// do), and offers the Linux run loop, whose handlers and timers the test
// fires by hand.

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "sdk/vst3/base/linux_run_loop.h"
#include "sdk/vst3/base/plug_view.h"
#include "sdk/vst3/helpers/fobject.h"

namespace Steinberg::Vst::Host {

class PlugFrame : public FObject, public IPlugFrame, public Linux::IRunLoop {
public:
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;

    // Calls every registered timer (or the handler of fd) once.
    void fireTimers();
    void fireEvent(Linux::FileDescriptor fd);

    // The sizes asked for, in order.
    std::vector<std::pair<int32, int32>> requests;
    // What resizeView answers; with echo, an accepted size is first handed
    // to the view's onSize. `during` runs inside each request.
    tresult answer = kResultOk;
    bool echo = true;
    std::function<void()> during;

    std::map<Linux::ITimerHandler*, Linux::TimerInterval> timers;
    std::map<Linux::IEventHandler*, Linux::FileDescriptor> events;

    OBJ_METHODS(PlugFrame, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(IPlugFrame)
    DEF_INTERFACE(Linux::IRunLoop)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)
};

}  // namespace Steinberg::Vst::Host
