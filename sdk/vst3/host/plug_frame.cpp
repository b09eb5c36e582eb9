#include "sdk/vst3/host/plug_frame.h"

namespace Steinberg::Vst::Host {

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!view || !newSize) return kInvalidArgument;
    requests.emplace_back(newSize->getWidth(), newSize->getHeight());
    if (during) during();
    if (answer == kResultOk && echo) view->onSize(newSize);
    return answer;
}

tresult PLUGIN_API PlugFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (!handler || fd < 0) return kInvalidArgument;
    events[handler] = fd;
    return kResultOk;
}

tresult PLUGIN_API PlugFrame::unregisterEventHandler(Linux::IEventHandler* handler) {
    return events.erase(handler) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PlugFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    if (!handler || milliseconds == 0) return kInvalidArgument;
    timers[handler] = milliseconds;
    return kResultOk;
}

tresult PLUGIN_API PlugFrame::unregisterTimer(Linux::ITimerHandler* handler) {
    return timers.erase(handler) ? kResultOk : kResultFalse;
}

void PlugFrame::fireTimers() {
    // A handler may unregister itself while it runs.
    std::vector<Linux::ITimerHandler*> due;
    for (const auto& [handler, interval] : timers) due.push_back(handler);
    for (Linux::ITimerHandler* handler : due)
        if (timers.count(handler)) handler->onTimer();
}

void PlugFrame::fireEvent(Linux::FileDescriptor fd) {
    std::vector<Linux::IEventHandler*> due;
    for (const auto& [handler, f] : events)
        if (f == fd) due.push_back(handler);
    for (Linux::IEventHandler* handler : due)
        if (events.count(handler)) handler->onFDIsSet(fd);
}

}  // namespace Steinberg::Vst::Host
