#pragma once

namespace vstwebview {

class Webview;

// An object whose native functions an editor view binds into every web
// view it makes, before the page is loaded.
class Bindings {
public:
    virtual ~Bindings() = default;
    virtual void Bind(Webview* webview) = 0;
};

}  // namespace vstwebview
