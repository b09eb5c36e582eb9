#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vesh::platform {

// A WebKitGTK web view in a child window of a host's X11 window. It serves
// one folder under its own URI scheme as the page's origin and keeps the
// page there: no navigation away, no new windows, no developer tools, no
// permissions. GTK runs on the caller's thread without a main loop of its
// own: the owner calls pump() from the host's loop.
class WebKitView {
public:
    using MessageSink = std::function<void(const std::string& text)>;

    // The window class of the child window.
    static constexpr const char* kWindowClass = "webview";
    // The scheme the page's folder is served under.
    static constexpr const char* kScheme = "vesh-resource";

    // Null with a message when there is no display or the parent is unusable.
    // userScript runs in the page before its own scripts; every text the page
    // posts through window._rpcPost goes to onMessage.
    static std::unique_ptr<WebKitView> create(unsigned long parentWindow, int width, int height,
                                              const std::string& resourcesRoot, const std::string& userScript,
                                              MessageSink onMessage, std::string& error);
    virtual ~WebKitView() = default;

    // Loads pagePath ("/editor/index.html") from the served folder.
    virtual void load(const std::string& pagePath) = 0;
    virtual void runScript(const std::string& script) = 0;
    virtual void setZoom(double zoom) = 0;
    // The child window's X id.
    virtual unsigned long window() const = 0;
    // The X connection's descriptor, to be watched by the host's loop.
    virtual int connectionFd() const = 0;
    // Runs what GTK and WebKit have pending, without blocking.
    virtual void pump() = 0;
};

}  // namespace vesh::platform
