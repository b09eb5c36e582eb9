#pragma once

#include <memory>
#include <string>

namespace Steinberg {
class IPlugView;
}

namespace vstwebview {
class Bindings;
class WebviewControllerBindings;
}  // namespace vstwebview

namespace OlvarenVesh {

class EditorServices;

// The controller's editor: the kit's parameter bindings and the page's
// functions, made on the first "editor" view and kept for the controller's
// life, and the views made through the installed EditorFactory.
class ControllerEditor {
public:
    explicit ControllerEditor(EditorServices& services);
    ~ControllerEditor();
    ControllerEditor(const ControllerEditor&) = delete;
    ControllerEditor& operator=(const ControllerEditor&) = delete;

    // A new view for the name "editor"; null for any other name or without
    // an installed factory.
    Steinberg::IPlugView* createView(const char* name, const std::string& title);
    // The view is going: page calls have nobody to answer.
    void pageGone();
    void dropSubscriptions();
    // Closes the windows the controller opened beside its editor.
    void closeWindows();

    std::unique_ptr<vstwebview::WebviewControllerBindings> controllerBindings;
    std::unique_ptr<vstwebview::Bindings> pageBindings;

private:
    EditorServices& services_;
};

}  // namespace OlvarenVesh
