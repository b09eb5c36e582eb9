#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/bindings/kit/bindings.h"
#include "plugin/bindings/kit/webview.h"
#include "plugin/bindings/kit/webview_engine.h"
#include "sdk/vst3/helpers/plugin_view.h"

namespace vstwebview {

// A plug-in view that shows the page in a web view. Each attach makes the
// engine for the host's platform type (refusing a type or parent it cannot
// use), runs Bind of every binding object in list order and then opens the
// page; removal closes it. The binding
// objects stay their owner's and must outlive the view.
class WebviewPluginView : public Steinberg::Vst::EditorView {
public:
    // The page every web view opens, inside the Resources folder.
    static constexpr const char* kPagePath = "/editor/index.html";

    WebviewPluginView(Steinberg::Vst::EditController* controller, std::vector<Bindings*> bindings,
                      const Steinberg::ViewRect& size, std::string title, std::string resourcesRoot);
    ~WebviewPluginView() override;

    // May be called before the web view exists; it gets the zoom when made.
    void setZoomFactor(double zoom);
    double zoomFactor() const { return zoom_; }

    const std::string& title() const { return title_; }
    const std::vector<Bindings*>& bindings() const { return bindings_; }
    // The web view of the attached page; null while not attached.
    Webview* webview() const { return webview_.get(); }

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;

    void attachedToParent() override;
    void removedFromParent() override;

    OBJ_METHODS(WebviewPluginView, EditorView)

private:
    void closePage();

    std::vector<Bindings*> bindings_;
    std::string title_;
    std::string resourcesRoot_;
    double zoom_ = 1.0;
    std::unique_ptr<Webview> webview_;
    std::unique_ptr<WebviewEngine> engine_;
};

}  // namespace vstwebview
