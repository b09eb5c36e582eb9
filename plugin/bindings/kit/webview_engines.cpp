/*
 * Picks the engine for a host's platform type: the script bridge for its own type, WebKit for an
 * X11 embed window.
 */
#include <cstdio>
#include <cstring>

#include "plugin/bindings/kit/script_bridge.h"
#include "plugin/bindings/kit/webview_engine.h"
#include "sdk/vst3/base/plug_view.h"

namespace vstwebview {

// makeWebviewEngine() treats whatever passes here and is not the script bridge as X11, so a type
// added here needs its own branch there.
bool isWebviewPlatformTypeSupported(const char* type) {
    return type && (std::strcmp(type, VESH_SCRIPT_BRIDGE_TYPE) == 0 ||
                    std::strcmp(type, Steinberg::kPlatformTypeX11EmbedWindowID) == 0);
}

std::unique_ptr<WebviewEngine> makeWebviewEngine(const char* type, void* parent, Webview& webview,
                                                 const WebviewHost& host) {
    if (!isWebviewPlatformTypeSupported(type) || !parent) return nullptr;
    if (std::strcmp(type, VESH_SCRIPT_BRIDGE_TYPE) == 0) return makeScriptBridgeEngine(parent, webview);
    std::string error;
    auto engine = makeWebKitEngine(parent, webview, host, error);
    if (!engine) std::fprintf(stderr, "OlvarenVesh editor: %s\n", error.c_str());
    return engine;
}

}  // namespace vstwebview
