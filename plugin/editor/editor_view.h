#pragma once

#include <string>
#include <vector>

#include "plugin/editor/kit/bindings.h"
#include "plugin/editor/kit/webview_plugin_view.h"
#include "plugin/editor/ui_size_settings.h"

namespace OlvarenVesh {

class OlvarenVeshController;

// The editor view: the kit's web view page, sized for the controller's size
// settings. The binding objects stay the controller's.
class VeshEditorView : public vstwebview::WebviewPluginView {
public:
    VeshEditorView(OlvarenVeshController* controller, std::string title, std::vector<vstwebview::Bindings*> bindings,
                   const UiSize::Settings& settings);

    const UiSize::Settings& settings() const { return settings_; }

    OBJ_METHODS(VeshEditorView, WebviewPluginView)

private:
    UiSize::Settings settings_;
};

// A new view (one reference, the host's) at the size of the controller's
// settings; null only when memory runs out.
Steinberg::IPlugView* createEditorView(OlvarenVeshController* controller, const std::string& title,
                                       std::vector<vstwebview::Bindings*> bindings);

}  // namespace OlvarenVesh
