#pragma once

#include <memory>
#include <string>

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

// The engine for a platform type inside parent, or null when the type is not
// served or the parent is not usable.
std::unique_ptr<WebviewEngine> makeWebviewEngine(const char* type, void* parent, Webview& webview);

}  // namespace vstwebview
