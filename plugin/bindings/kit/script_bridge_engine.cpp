/*
 * Drives the page through a host's callback struct instead of a window. The constructor routes the
 * Webview's scripts and keys to the host, and open() publishes this object and deliver() in the
 * struct. Text the host delivers is dispatched, and a non-empty answer goes back as script.
 * close() takes the published pointers and the routes away again.
 */
#include <cstring>

#include "plugin/bindings/kit/script_bridge.h"
#include "plugin/bindings/kit/webview.h"
#include "plugin/bindings/kit/webview_engine.h"

namespace vstwebview {

namespace {

// The bridge type: every text goes through the host's callbacks.
class ScriptBridgeEngine : public WebviewEngine {
public:
    ScriptBridgeEngine(VeshScriptBridge& bridge, Webview& webview) : bridge_(bridge), webview_(webview) {
        webview_.setNativeWindow(&bridge_);
        webview_.setKeyPoster([this](const nlohmann::json& key) {
            return bridge_.postKey && bridge_.postKey(bridge_.host, key.dump().c_str()) == 1;
        });
        webview_.setNativeWindowType(VESH_SCRIPT_BRIDGE_TYPE);
        webview_.setScriptSink([this](const std::string& script) {
            if (bridge_.runScript) bridge_.runScript(bridge_.host, script.c_str());
        });
    }

    ~ScriptBridgeEngine() override { close(); }

    void setZoom(double zoom) override {
        if (bridge_.setZoom) bridge_.setZoom(bridge_.host, zoom);
    }

    void open(const std::string& resourcesRoot, const std::string& pagePath) override {
        // Set before openPage, since the host may deliver text while that call is still running.
        bridge_.page = this;
        bridge_.deliver = &ScriptBridgeEngine::deliver;
        open_ = true;
        if (bridge_.openPage)
            bridge_.openPage(bridge_.host, resourcesRoot.c_str(), pagePath.c_str(), webview_.pageScript().c_str());
    }

    void close() override {
        // The destructor calls close() too, so a second call must not reach the host.
        if (!open_) return;
        open_ = false;
        // Withdrawn before closePage, so the struct no longer points at an engine that may be
        // about to go. The script sink and key poster are dropped as well because they capture
        // this.
        bridge_.page = nullptr;
        bridge_.deliver = nullptr;
        webview_.setScriptSink(nullptr);
        webview_.setNativeWindow(nullptr);
        webview_.setKeyPoster(nullptr);
        webview_.setNativeWindowType({});
        if (bridge_.closePage) bridge_.closePage(bridge_.host);
    }

private:
    // Static so its address fits the C callback; page carries the engine back in.
    static void deliver(void* page, const char* text) {
        if (!page || !text) return;
        auto* self = static_cast<ScriptBridgeEngine*>(page);
        const std::string answer = self->webview_.dispatch(text);
        if (!answer.empty()) self->webview_.evalScript(answer);
    }

    VeshScriptBridge& bridge_;
    Webview& webview_;
    bool open_ = false;
};

}  // namespace

std::unique_ptr<WebviewEngine> makeScriptBridgeEngine(void* parent, Webview& webview) {
    if (!parent) return nullptr;
    auto* bridge = static_cast<VeshScriptBridge*>(parent);
    if (bridge->structSize < sizeof(VeshScriptBridge)) return nullptr;
    // The engine keeps a reference, so the host's struct must outlive it.
    return std::make_unique<ScriptBridgeEngine>(*bridge, webview);
}

}  // namespace vstwebview
