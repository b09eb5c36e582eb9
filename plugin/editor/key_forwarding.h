#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "plugin/editor/key_message.h"

namespace OlvarenVesh {

// Delivers one key message to the window that holds nativeWindow; false
// when there is no such window (or it is the desktop) or delivery failed.
using KeySink = std::function<bool(void* nativeWindow, const KeyMessage& message)>;

// Posts the key event the six page arguments describe to the host window
// that holds the editor's native window, through the current sink.
bool postKeyToHost(void* nativeWindow, const nlohmann::json& args);

// The message as a host that is no native window gets it.
nlohmann::json keyMessageJson(const KeyMessage& message);

// Replaces the process's sink (the X11 one by default); an empty sink
// restores the default. UI thread only. Tests and the bridge record here.
void setKeySink(KeySink sink);

// Sends the key to the X11 parent of nativeWindow (an X window id).
bool sendKeyToX11Parent(void* nativeWindow, const KeyMessage& message);

}  // namespace OlvarenVesh
