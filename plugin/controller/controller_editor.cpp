/*
 * Opens the editor view and holds the two binding objects it works through. createView makes them
 * on the first successful request and hands raw pointers to each view, so later views share them.
 * pageGone and dropSubscriptions reach just the controller bindings, and do nothing before those
 * exist.
 */
#include "plugin/controller/controller_editor.h"

#include <cstring>

#include "plugin/bindings/kit/bindings.h"
#include "plugin/bindings/kit/webview_controller_bindings.h"
#include "plugin/controller/editor_factory.h"
#include "plugin/controller/interfaces/editor_services.h"
#include "sdk/vst3/vst/edit_controller.h"

namespace OlvarenVesh {

using namespace Steinberg;

// Out of line, where the binding classes are complete.
ControllerEditor::ControllerEditor(EditorServices& services) : services_(services) {}

ControllerEditor::~ControllerEditor() = default;

IPlugView* ControllerEditor::createView(const char* name, const std::string& title) {
    if (!name || std::strcmp(name, Vst::kEditor) != 0) return nullptr;
    const EditorFactory& factory = editorFactory();
    // Both functions are checked before any binding is made, so a refused request leaves no
    // half-built editor behind.
    if (!factory.makeView || !factory.makePageBindings) return nullptr;
    if (!controllerBindings)
        controllerBindings = std::make_unique<vstwebview::WebviewControllerBindings>(services_.editController());
    if (!pageBindings) pageBindings = factory.makePageBindings(services_);
    return factory.makeView(services_, title, {controllerBindings.get(), pageBindings.get()});
}

void ControllerEditor::pageGone() {
    if (controllerBindings) controllerBindings->pageGone();
}

void ControllerEditor::dropSubscriptions() {
    if (controllerBindings) controllerBindings->dropSubscriptions();
}

void ControllerEditor::closeWindows() {
    // Unlike the two functions above, this one is optional in the factory.
    if (editorFactory().closeWindows) editorFactory().closeWindows(services_.windowOwner());
}

}  // namespace OlvarenVesh
