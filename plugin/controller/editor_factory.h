#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Steinberg {
class IPlugView;
}

namespace vstwebview {
class Bindings;
}

namespace OlvarenVesh {

class EditorServices;
class OlvarenVeshController;

// What the controller asks of the layers above it (the editor view, the
// page's functions, the TONE3000 window). The module's entry installs the
// real ones before it hands out a controller, so the controller never
// includes those folders. Any hook left empty does nothing.
struct EditorFactory {
    // The page's functions for this controller, made on its first view.
    std::unique_ptr<vstwebview::Bindings> (*makePageBindings)(EditorServices& services) = nullptr;
    // A new editor view showing the page with these bindings.
    Steinberg::IPlugView* (*makeView)(EditorServices& services, const std::string& title,
                                      std::vector<vstwebview::Bindings*> bindings) = nullptr;
    // The JSON answer of a "VeshQuery" request; empty for an unknown name.
    std::string (*query)(std::string_view fn, EditorServices& services) = nullptr;
    // Closes the windows this controller opened beside its editor.
    void (*closeWindows)(const OlvarenVeshController* controller) = nullptr;
};

// Installed once, before any controller exists; read on the main thread.
void setEditorFactory(const EditorFactory& factory);
const EditorFactory& editorFactory();

}  // namespace OlvarenVesh
