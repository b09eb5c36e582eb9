#pragma once

#include <memory>
#include <string>

#include "sdk/vst3/base/linux_run_loop.h"

namespace vstwebview {

class Webview;

// One platform's web view window. It shows the page of a Webview: it runs
// the kit script first, carries posted texts to dispatch() and scripts back.
class WebviewEngine {
public:
    virtual ~WebviewEngine() = default;
    virtual void setZoom(double zoom) = 0;
    // Serves resourcesRoot as the page's origin and loads pagePath in it.
    virtual void open(const std::string& resourcesRoot, const std::string& pagePath) = 0;
    virtual void close() = 0;
};

bool isWebviewPlatformTypeSupported(const char* type);

// What the host offers an engine besides the parent: its run loop (the
// window engine is pumped only through it) and the view's size.
struct WebviewHost {
    Steinberg::Linux::IRunLoop* runLoop = nullptr;
    int width = 0;
    int height = 0;
};

// The engine for a platform type inside parent, or null when the type is not
// served or the parent is not usable.
std::unique_ptr<WebviewEngine> makeWebviewEngine(const char* type, void* parent, Webview& webview,
                                                 const WebviewHost& host);

// Each platform type's own maker.
std::unique_ptr<WebviewEngine> makeScriptBridgeEngine(void* parent, Webview& webview);
// Null with a message without a display, a run loop or a parent window.
std::unique_ptr<WebviewEngine> makeWebKitEngine(void* parent, Webview& webview, const WebviewHost& host,
                                                std::string& error);

}  // namespace vstwebview
