#pragma once

namespace vstwebview {

// An object whose native functions the editor view binds into every web
// view it makes. The web view and the binding call arrive with the page.
class Bindings {
public:
    virtual ~Bindings() = default;
};

}  // namespace vstwebview
