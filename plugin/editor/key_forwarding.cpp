#include "plugin/editor/key_forwarding.h"

#include <utility>

namespace OlvarenVesh {

namespace {

KeySink& currentSink() {
    static KeySink sink;
    return sink;
}

}  // namespace

void setKeySink(KeySink sink) {
    currentSink() = std::move(sink);
}

bool postKeyToHost(void* nativeWindow, const nlohmann::json& args) {
    if (!nativeWindow) return false;
    KeyMessage message;
    if (!keyMessageFromArgs(args, message)) return false;
    const KeySink& sink = currentSink();
    return sink ? sink(nativeWindow, message) : sendKeyToX11Parent(nativeWindow, message);
}

}  // namespace OlvarenVesh
