// The Linux key sink: an XSendEvent of KeyPress or KeyRelease to the parent
// of the editor's X window. libX11 is opened at run time, so a host without
// an X server (or a Wayland-only one) loads the plug-in and just gets false.

#include <dlfcn.h>

#include <X11/Xlib.h>

#include <cstdint>

#include "plugin/editor/key_forwarding.h"

namespace OlvarenVesh {

namespace {

struct X11 {
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XQueryTree) queryTree = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XKeysymToKeycode) keysymToKeycode = nullptr;
    decltype(&XSendEvent) sendEvent = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;
    Display* display = nullptr;
};

template <typename F>
bool load(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// Opened once per process, on the first key; null when X11 is unavailable.
X11* x11() {
    static X11* instance = []() -> X11* {
        void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static X11 x;
        if (!load(library, "XOpenDisplay", x.openDisplay) || !load(library, "XQueryTree", x.queryTree) ||
            !load(library, "XFree", x.free) || !load(library, "XKeysymToKeycode", x.keysymToKeycode) ||
            !load(library, "XSendEvent", x.sendEvent) || !load(library, "XFlush", x.flush) ||
            !load(library, "XSync", x.sync) || !load(library, "XSetErrorHandler", x.setErrorHandler))
            return nullptr;
        x.display = x.openDisplay(nullptr);
        return x.display ? &x : nullptr;
    }();
    return instance;
}

bool xFailed = false;

// Xlib's default handler ends the process; a stale window id from the page
// must only fail the call.
int noteError(Display*, XErrorEvent*) {
    xFailed = true;
    return 0;
}

bool sendOn(X11& x, Window window, const KeyMessage& message) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!x.queryTree(x.display, window, &root, &parent, &children, &count)) return false;
    if (children) x.free(children);
    if (!parent || parent == root) return false;

    const unsigned long keysym = keysymOfVirtualKey(static_cast<int>(message.wordParam));
    const KeyCode code = keysym ? x.keysymToKeycode(x.display, keysym) : 0;
    if (!code) return false;

    XEvent event{};
    XKeyEvent& key = event.xkey;
    key.type = message.down ? KeyPress : KeyRelease;
    key.display = x.display;
    key.window = parent;
    key.root = root;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = code;
    key.state = (message.alt ? Mod1Mask : 0u) | (message.ctrl ? ControlMask : 0u);
    const long mask = message.down ? KeyPressMask : KeyReleaseMask;
    return x.sendEvent(x.display, parent, False, mask, &event) != 0;
}

}  // namespace

bool sendKeyToX11Parent(void* nativeWindow, const KeyMessage& message) {
    X11* x = x11();
    if (!x || !nativeWindow) return false;
    const auto window = static_cast<Window>(reinterpret_cast<std::uintptr_t>(nativeWindow));
    x->sync(x->display, False);
    xFailed = false;
    const auto previous = x->setErrorHandler(noteError);
    bool sent = sendOn(*x, window, message);
    x->sync(x->display, False);
    x->setErrorHandler(previous);
    return sent && !xFailed;
}

}  // namespace OlvarenVesh
