#pragma once

#include <string>
#include <vector>

#include "plugin/bindings/kit/bindings.h"
#include "plugin/bindings/kit/webview_plugin_view.h"
#include "plugin/controller/ui_size_settings.h"

namespace OlvarenVesh {

class EditorServices;
class OlvarenVeshController;

namespace UiSize {

// The size picture getUiSize answers.
struct ViewState {
    Settings settings;  // in auto mode with the current scale as scale
    double currentScale = 1.0;
    double autoScale = 1.0;
    double fitScale = 2.0;
};

}  // namespace UiSize

// The editor view: the kit's web view page at one scale of the design size,
// zoomed by that scale. The scale follows the display in auto mode and the
// user's choice in fixed mode; every change is stored in the size registry.
class VeshEditorView : public vstwebview::WebviewPluginView, public Steinberg::IPlugViewContentScaleSupport {
public:
    VeshEditorView(EditorServices* services, std::string title, std::vector<vstwebview::Bindings*> bindings,
                   const UiSize::Settings& settings, double autoScale, int workWidth, int workHeight);
    ~VeshEditorView() override;

    double effectiveScale() const;
    // True when the size of that scale is in force or the host accepted it.
    bool resizeToScale(double scale);
    void storeUiSettings();
    UiSize::Settings currentSettings() const;
    void refreshWorkArea();
    void applyScale(double scale);
    void resizeChildWindow(int width, int height);
    bool useAutoScale();
    bool useFixedScale(double scale);
    UiSize::ViewState viewState() const;

    const UiSize::Settings& settings() const { return settings_; }
    double currentScale() const { return currentScale_; }

    void attachedToParent() override;
    void removedFromParent() override;

    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultTrue; }
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    OBJ_METHODS(VeshEditorView, WebviewPluginView)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
    DEF_INTERFACE(Steinberg::IPlugView)
    END_DEFINE_INTERFACES(WebviewPluginView)
    REFCOUNT_METHODS(WebviewPluginView)

private:
    // The controller's identity: its size entry and TONE3000 window.
    const OlvarenVeshController* key_;
    UiSize::Settings settings_;
    double autoScale_ = 1.0;
    bool hostScaleSet_ = false;
    int workWidth_ = 0;
    int workHeight_ = 0;
    double currentScale_ = 1.0;
    bool resizing_ = false;
    bool resizeEchoed_ = false;
    bool resizePending_ = false;
    double targetScale_ = 1.0;
};

// A new view (one reference, the host's) for the controller's settings on
// the monitor under the cursor; null only when memory runs out.
Steinberg::IPlugView* createEditorView(EditorServices* services, const std::string& title,
                                       std::vector<vstwebview::Bindings*> bindings);

}  // namespace OlvarenVesh
