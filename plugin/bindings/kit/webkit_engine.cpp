/*
 * Drives one WebKit view inside the host's X11 window from the host's own run loop, by a timer and
 * by the view's connection descriptor. makeWebKitEngine() checks the parent, the loop and GTK
 * before it builds an engine; open() then creates the view and connects it. A text posted by the
 * page goes to Webview::dispatch(), and the answer returns through the script sink into the same
 * view. close() undoes the steps of open() in reverse order.
 */
#include <cstdint>
#include <cstdio>

#include "platform/gtk_start.h"
#include "platform/webkit_view.h"
#include "platform/x11_display.h"
#include "plugin/bindings/kit/webview.h"
#include "plugin/bindings/kit/webview_engine.h"
#include "sdk/vst3/helpers/fobject.h"

namespace vstwebview {

namespace {

using namespace Steinberg;

// What the host's loop calls back: every wake-up pumps GTK and WebKit.
class LoopHandler : public FObject, public Linux::ITimerHandler, public Linux::IEventHandler {
public:
    explicit LoopHandler(vesh::platform::WebKitView* view) : view_(view) {}
    // A callback that still arrives after this finds no view and does nothing, even if someone
    // else keeps the handler referenced.
    void detach() { view_ = nullptr; }

    void PLUGIN_API onTimer() override { pump(); }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { pump(); }

    OBJ_METHODS(LoopHandler, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(Linux::ITimerHandler)
    DEF_INTERFACE(Linux::IEventHandler)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)

private:
    void pump() {
        if (view_) view_->pump();
    }

    vesh::platform::WebKitView* view_;
};

// Often enough for smooth page work; the X descriptor wakes the rest.
constexpr Linux::TimerInterval kPumpMs = 10;

class WebKitEngine : public WebviewEngine {
public:
    WebKitEngine(unsigned long parent, Webview& webview, const WebviewHost& host)
        : parent_(parent), webview_(webview), host_(host), runLoop_(host.runLoop) {}

    ~WebKitEngine() override { close(); }

    void setZoom(double zoom) override {
        zoom_ = zoom;
        if (view_) view_->setZoom(zoom);
    }

    void open(const std::string& resourcesRoot, const std::string& pagePath) override {
        // A second open() on a live view is ignored. After a failed create or a close() the
        // pointer is null, so opening can be tried again.
        if (view_) return;
        std::string error;
        view_ = vesh::platform::WebKitView::create(
            parent_, host_.width, host_.height, resourcesRoot, webview_.pageScript(),
            [this](const std::string& text) {
                const std::string answer = webview_.dispatch(text);
                if (!answer.empty()) webview_.evalScript(answer);
            },
            error);
        if (!view_) {
            std::fprintf(stderr, "OlvarenVesh editor: %s\n", error.c_str());
            return;
        }
        webview_.setNativeWindow(reinterpret_cast<void*>(static_cast<std::uintptr_t>(view_->window())));
        webview_.setScriptSink([this](const std::string& script) {
            if (view_) view_->runScript(script);
        });
        // A zoom set before open() was only stored, so it is applied here, ahead of the load.
        view_->setZoom(zoom_);
        // The reference that comes with new belongs to the engine; close() gives it back with
        // release().
        handler_ = new LoopHandler(view_.get());
        runLoop_->registerTimer(handler_, kPumpMs);
        runLoop_->registerEventHandler(handler_, view_->connectionFd());
        view_->load(pagePath);
        // Pumps once right away instead of waiting up to 10 ms for the first tick.
        view_->pump();
    }

    // Can run more than once, as the destructor calls it again: both blocks leave their pointer
    // null. The handler is detached and unregistered first, so no wake-up pumps a view that is
    // being destroyed.
    void close() override {
        if (handler_) {
            handler_->detach();
            runLoop_->unregisterTimer(handler_);
            runLoop_->unregisterEventHandler(handler_);
            handler_->release();
            handler_ = nullptr;
        }
        // The web view outlives this view, so its sink and window are cleared before the view
        // goes.
        if (view_) {
            webview_.setScriptSink(nullptr);
            webview_.setNativeWindow(nullptr);
            view_.reset();
        }
    }

private:
    unsigned long parent_;
    Webview& webview_;
    WebviewHost host_;
    // Held while the engine lives: its handlers are registered there.
    IPtr<Linux::IRunLoop> runLoop_;
    double zoom_ = 1.0;
    std::unique_ptr<vesh::platform::WebKitView> view_;
    LoopHandler* handler_ = nullptr;
};

}  // namespace

std::unique_ptr<WebviewEngine> makeWebKitEngine(void* parent, Webview& webview, const WebviewHost& host,
                                                std::string& error) {
    if (!parent) {
        error = "no parent window";
        return nullptr;
    }
    if (!host.runLoop) {
        error = "the host offers no run loop (IRunLoop); on Linux the editor runs on the host's loop";
        return nullptr;
    }
    if (!vesh::platform::startGtk()) {
        error = "no X display for the editor (or not on the UI thread)";
        return nullptr;
    }
    vesh::platform::setDisplayServices(&vesh::platform::x11DisplayServices());
    const auto window = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parent));
    return std::make_unique<WebKitEngine>(window, webview, host);
}

}  // namespace vstwebview
