#pragma once

#include <string>
#include <vector>

#include "plugin/editor/kit/bindings.h"
#include "plugin/editor/ui_size_settings.h"
#include "sdk/vst3/helpers/plugin_view.h"

namespace OlvarenVesh {

class OlvarenVeshController;

// The editor view: sized for the controller's size settings, it holds the
// window title and the binding objects that every web view of the page
// gets, in list order. The binding objects stay the controller's.
class VeshEditorView : public Steinberg::Vst::EditorView {
public:
    VeshEditorView(OlvarenVeshController* controller, std::string title, std::vector<vstwebview::Bindings*> bindings,
                   const UiSize::Settings& settings);

    const std::string& title() const { return title_; }
    const std::vector<vstwebview::Bindings*>& bindings() const { return bindings_; }
    const UiSize::Settings& settings() const { return settings_; }

    OBJ_METHODS(VeshEditorView, EditorView)

private:
    std::string title_;
    std::vector<vstwebview::Bindings*> bindings_;
    UiSize::Settings settings_;
};

// A new view (one reference, the host's) at the size of the controller's
// settings; null only when memory runs out.
Steinberg::IPlugView* createEditorView(OlvarenVeshController* controller, const std::string& title,
                                       std::vector<vstwebview::Bindings*> bindings);

}  // namespace OlvarenVesh
