#pragma once

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// Posts the key event the six page arguments describe to the host window
// that holds the editor's native window. Until the platform's key posting
// is built every call answers false: nothing is posted.
bool postKeyToHost(void* nativeWindow, const nlohmann::json& args);

}  // namespace OlvarenVesh
