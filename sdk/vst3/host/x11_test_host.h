#pragma once
// A small X11 host for editor tests: a top-level window on the display
// named by DISPLAY, a PlugFrame whose run loop it drives by polling the
// registered descriptors and firing the timers, window resizes as the view
// asks, and a PNG screenshot of what the window shows.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/vst3/base/funknown.h"
#include "sdk/vst3/host/plug_frame.h"

namespace Steinberg::Vst::Host {

class X11TestHost {
public:
    // Null with a message when no display can be opened.
    static std::unique_ptr<X11TestHost> open(int width, int height, std::string& error);
    ~X11TestHost();
    X11TestHost(const X11TestHost&) = delete;
    X11TestHost& operator=(const X11TestHost&) = delete;

    // The parent handed to attached() as "X11EmbedWindowID".
    void* parent() const;
    PlugFrame& frame() { return *frame_; }
    IPlugFrame* plugFrame() { return frame_.get(); }

    // Runs the loop until `done` answers true or ms pass; true when done.
    bool runUntil(const std::function<bool()>& done, int ms);
    void run(int ms) { runUntil([] { return false; }, ms); }

    // The direct children of the host window with that class, as X ids.
    std::vector<unsigned long> childrenOfClass(const char* className) const;
    // Width and height of a window; false when it is gone.
    bool windowSize(unsigned long window, int& width, int& height) const;
    // The screen's size.
    void screenSize(int& width, int& height) const;

    // Destroys the host window as a host may before it removes the view.
    void destroyWindow();

    // Writes what the host window shows as an RGB PNG.
    bool screenshot(const std::string& pngPath, std::string& error) const;

private:
    X11TestHost() = default;

    struct Connection;
    std::unique_ptr<Connection> x_;
    IPtr<PlugFrame> frame_;
};

}  // namespace Steinberg::Vst::Host
