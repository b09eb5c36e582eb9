/*
 * Turns the page's key arguments into a KeyMessage and hands it to the process-wide sink, or to
 * the X11 parent window when no sink is set. One sink serves every editor in the process.
 */
#include "plugin/editor/key_forwarding.h"

#include <utility>

namespace OlvarenVesh {

namespace {

// A function-local static is constructed on first use, so setting a sink during static
// initialisation elsewhere still works.
KeySink& currentSink() {
    static KeySink sink;
    return sink;
}

}  // namespace

void setKeySink(KeySink sink) {
    currentSink() = std::move(sink);
}

nlohmann::json keyMessageJson(const KeyMessage& message) {
    return nlohmann::json{{"alt", message.alt},         {"ctrl", message.ctrl},          {"down", message.down},
                          {"lParam", message.longParam}, {"message", message.message}, {"wParam", message.wordParam}};
}

// False covers a null window, arguments that make no key message, and a delivery that reported
// failure. The sink is not called in the first two cases.
bool postKeyToHost(void* nativeWindow, const nlohmann::json& args) {
    if (!nativeWindow) return false;
    KeyMessage message;
    if (!keyMessageFromArgs(args, message)) return false;
    const KeySink& sink = currentSink();
    return sink ? sink(nativeWindow, message) : sendKeyToX11Parent(nativeWindow, message);
}

}  // namespace OlvarenVesh
