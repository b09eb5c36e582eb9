#include "sdk/vst3/host/x11_test_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Steinberg::Vst::Host {

struct X11TestHost::Connection {
    Display* display = nullptr;
    Window window = 0;
    ~Connection() {
        if (display && window) XDestroyWindow(display, window);
        if (display) XCloseDisplay(display);
    }
};

std::unique_ptr<X11TestHost> X11TestHost::open(int width, int height, std::string& error) {
    auto x = std::make_unique<Connection>();
    x->display = XOpenDisplay(nullptr);
    if (!x->display) {
        error = "no X display";
        return nullptr;
    }
    const int screen = DefaultScreen(x->display);
    x->window = XCreateSimpleWindow(x->display, RootWindow(x->display, screen), 0, 0, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), 0, BlackPixel(x->display, screen),
                                    WhitePixel(x->display, screen));
    XStoreName(x->display, x->window, "editor test host");
    XMapWindow(x->display, x->window);
    XSync(x->display, False);

    std::unique_ptr<X11TestHost> host(new X11TestHost());
    host->x_ = std::move(x);
    host->frame_ = owned(new PlugFrame());
    // A host follows the view's size requests with its own window.
    Display* display = host->x_->display;
    const Window window = host->x_->window;
    PlugFrame* frame = host->frame_.get();
    frame->during = [display, window, frame] {
        const auto& [w, h] = frame->requests.back();
        if (w > 0 && h > 0) XResizeWindow(display, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(display, False);
    };
    return host;
}

X11TestHost::~X11TestHost() = default;

void* X11TestHost::parent() const {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(x_->window));
}

bool X11TestHost::runUntil(const std::function<bool()>& done, int ms) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        if (done()) return true;
        if (Clock::now() >= end) return false;
        while (XPending(x_->display)) {
            XEvent event;
            XNextEvent(x_->display, &event);
        }
        std::vector<pollfd> fds;
        for (const auto& [handler, fd] : frame_->events) fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 5);
        for (const pollfd& p : fds)
            if (p.revents & POLLIN) frame_->fireEvent(p.fd);
        // Every timer here runs at the loop's pace (5 ms at most apart).
        frame_->fireTimers();
    }
}

std::vector<unsigned long> X11TestHost::childrenOfClass(const char* className) const {
    std::vector<unsigned long> found;
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XSync(x_->display, False);
    if (!XQueryTree(x_->display, x_->window, &root, &up, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(x_->display, children[i], &hint)) continue;
        if (hint.res_class && std::strcmp(hint.res_class, className) == 0) found.push_back(children[i]);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
}

bool X11TestHost::windowSize(unsigned long window, int& width, int& height) const {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x_->display, window, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}

void X11TestHost::destroyWindow() {
    if (!x_->window) return;
    XDestroyWindow(x_->display, x_->window);
    x_->window = 0;
    XSync(x_->display, False);
}

void X11TestHost::screenSize(int& width, int& height) const {
    const int screen = DefaultScreen(x_->display);
    width = DisplayWidth(x_->display, screen);
    height = DisplayHeight(x_->display, screen);
}

namespace {

void putBig32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void putChunk(std::string& out, const char* type, const std::string& data) {
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    putBig32(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

bool X11TestHost::screenshot(const std::string& pngPath, std::string& error) const {
    XWindowAttributes a{};
    XSync(x_->display, False);
    if (!XGetWindowAttributes(x_->display, x_->window, &a)) {
        error = "the host window is gone";
        return false;
    }
    // Read from the root window so the children's contents are included as shown.
    int rx = 0;
    int ry = 0;
    Window child = 0;
    XTranslateCoordinates(x_->display, x_->window, a.root, 0, 0, &rx, &ry, &child);
    XImage* image = XGetImage(x_->display, a.root, rx, ry, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) {
        error = "the window could not be read";
        return false;
    }
    std::string raw;
    raw.reserve(static_cast<size_t>(a.height) * (1 + 3 * static_cast<size_t>(a.width)));
    for (int y = 0; y < a.height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            raw.push_back(static_cast<char>((p & image->red_mask) >> __builtin_ctzl(image->red_mask)));
            raw.push_back(static_cast<char>((p & image->green_mask) >> __builtin_ctzl(image->green_mask)));
            raw.push_back(static_cast<char>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
        }
    }
    XDestroyImage(image);

    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK) {
        error = "the image could not be compressed";
        return false;
    }
    packed.resize(packedSize);
    std::string header;
    putBig32(header, static_cast<std::uint32_t>(a.width));
    putBig32(header, static_cast<std::uint32_t>(a.height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    FILE* file = std::fopen(pngPath.c_str(), "wb");
    if (!file) {
        error = "cannot write " + pngPath;
        return false;
    }
    const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return (std::fclose(file) == 0) && ok;
}

}  // namespace Steinberg::Vst::Host
