/*
 * Ties the life of a page to the host's attach and removal. attached() makes the web view and its
 * engine, and the base class then calls attachedToParent(), which binds and opens the page.
 * Removal and destruction both end in closePage().
 */
#include "plugin/bindings/kit/webview_plugin_view.h"

namespace vstwebview {

using namespace Steinberg;

WebviewPluginView::WebviewPluginView(Vst::EditController* controller, std::vector<Bindings*> bindings,
                                     const ViewRect& size, std::string title, std::string resourcesRoot)
    : EditorView(controller), bindings_(std::move(bindings)), title_(std::move(title)),
      resourcesRoot_(std::move(resourcesRoot)) {
    setRect(size);
}

WebviewPluginView::~WebviewPluginView() {
    closePage();
}

void WebviewPluginView::setZoomFactor(double zoom) {
    zoom_ = zoom;
    if (engine_) engine_->setZoom(zoom);
}

tresult PLUGIN_API WebviewPluginView::isPlatformTypeSupported(FIDString type) {
    return isWebviewPlatformTypeSupported(type) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API WebviewPluginView::attached(void* parent, FIDString type) {
    if (!parent || !isWebviewPlatformTypeSupported(type)) return kResultFalse;
    if (isAttached() || engine_) return kResultFalse;
    WebviewHost host;
    host.width = getRect().getWidth();
    host.height = getRect().getHeight();
    FUnknownPtr<Linux::IRunLoop> runLoop(getFrame());
    host.runLoop = runLoop.get();
    // Kept local until an engine exists, so a refused attach leaves the members empty and the host
    // can try again.
    auto webview = std::make_unique<Webview>();
    auto engine = makeWebviewEngine(type, parent, *webview, host);
    if (!engine) return kResultFalse;
    webview_ = std::move(webview);
    engine_ = std::move(engine);
    // Comes last because attachedToParent() needs both members set.
    return CPluginView::attached(parent, type);
}

void WebviewPluginView::attachedToParent() {
    if (engine_ && webview_) {
        // Binding must precede open(): the WebKit engine takes the page script there, and it
        // defines only the names bound so far.
        engine_->setZoom(zoom_);
        for (Bindings* bindings : bindings_)
            if (bindings) bindings->Bind(webview_.get());
        engine_->open(resourcesRoot_, kPagePath);
    }
    EditorView::attachedToParent();
}

void WebviewPluginView::removedFromParent() {
    closePage();
    EditorView::removedFromParent();
}

void WebviewPluginView::closePage() {
    // The engine may hold a reference to the web view, so it is closed and destroyed first. A
    // repeated call finds nothing left to do.
    if (engine_) engine_->close();
    engine_.reset();
    // The web view goes last: its observers hear that it closed.
    webview_.reset();
}

}  // namespace vstwebview
