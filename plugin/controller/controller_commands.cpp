/*
 * Answers preset and MIDI calls with an error object that names the requested function. The
 * arguments are ignored, and "ok" is false whatever the name.
 */
#include "plugin/controller/olvaren_vesh_controller.h"

namespace OlvarenVesh {

namespace {

nlohmann::json errorReply(const std::string& text) {
    return nlohmann::json{{"error", text}, {"ok", false}};
}

}  // namespace

nlohmann::json OlvarenVeshController::presetCall(const std::string& fn, const nlohmann::json&) {
    return errorReply("unknown preset function '" + fn + "'");
}

nlohmann::json OlvarenVeshController::midiCall(const std::string& fn, const nlohmann::json&) {
    return errorReply("unknown MIDI function '" + fn + "'");
}

}  // namespace OlvarenVesh
