#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesh::platform {

// The top-level window system behind the TONE3000 window: a toolbar of
// buttons and a read-only address field, an area for the web engine and a
// one-line status label. The window's logic lives in plugin/tone3000 and
// talks to it only through this interface; tests use a fake frame.

struct FrameArea {
    int left = 0, top = 0, width = 0, height = 0;
};

struct FrameButton {
    int id = 0;
    std::string label;    // the button's text (also its accessible name)
    std::string icon;     // icon name; empty: the label is shown
    std::string tooltip;
    bool enabled = true;
};

struct FrameColours {
    unsigned background = 0x1d1d22, engineArea = 0x17171b, separator = 0x33333b, address = 0x121216,
             text = 0xe6e6ea, statusNormal = 0x7e7e88, statusError = 0xe0806a, face = 0x2c2c34,
             facePressed = 0x40404a;
};

struct FrameSpec {
    std::string title;
    FrameArea area;              // position and size on the screen
    int minWidth = 0, minHeight = 0;
    unsigned dpi = 96;
    int toolbarHeight = 0, statusHeight = 0;
    std::vector<FrameButton> buttons;  // in toolbar order; the address field follows the fourth
    std::string status;
    bool statusIsError = false;
    FrameColours colours;
};

struct FrameEvents {
    std::function<void(int id)> command;      // a button click
    std::function<void()> closeRequested;     // close box, or a posted close
    // The window is going: the frame's last call. The frame frees itself
    // once it returns; the handler must not touch the frame afterwards.
    std::function<void()> destroyed;
    std::function<void()> timer;              // every 400 ms
    std::function<void(unsigned dpi)> dpiChanged;
};

class BrowserFrame {
public:
    virtual ~BrowserFrame() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setAddress(const std::string& address) = 0;
    virtual void setStatus(const std::string& text, bool isError) = 0;
    virtual void setButtonEnabled(int id, bool enabled) = 0;
    // Restores a minimised window and gives it the focus.
    virtual void bringToFront() = 0;
    virtual bool isMinimised() const = 0;
    // Destroys the window at once (UI thread only); `destroyed` runs first.
    virtual void destroy() = 0;
    // From any thread: asks the UI thread's main loop to close the window.
    virtual void postClose() = 0;
    virtual bool onOwnThread() const = 0;
    // Modal OK/Cancel question owned by the window; true on OK. When the
    // window is destroyed meanwhile, the frame frees itself only after the
    // question has returned (false).
    virtual bool confirm(const std::string& text, const std::string& caption) = 0;
    // The native parent for the web engine's view.
    virtual void* engineParent() = 0;
};

class BrowserFrameFactory {
public:
    virtual ~BrowserFrameFactory() = default;
    // False when the window system cannot be used at all.
    virtual bool available() = 0;
    // The work area of the monitor of `ownerWindow` (or of the pointer's
    // monitor without one) and the DPI there; 0 counts as 96.
    virtual FrameArea workArea(void* ownerWindow) = 0;
    virtual unsigned dpi(void* ownerWindow) = 0;
    // A shown top-level window transient for `ownerWindow`; null on failure.
    // The caller releases it: from then on the frame owns itself.
    virtual std::unique_ptr<BrowserFrame> create(void* ownerWindow, const FrameSpec& spec, FrameEvents events) = 0;
};

}  // namespace vesh::platform
