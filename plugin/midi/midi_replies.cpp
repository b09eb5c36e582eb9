/*
 * Builds the JSON answers of MIDI commands and reads their arguments, so that a missing argument
 * arrives as null instead of failing.
 */
#include "plugin/midi/midi_replies.h"

namespace OlvarenVesh {

nlohmann::json midiError(const std::string& text) { return nlohmann::json{{"error", text}, {"ok", false}}; }

nlohmann::json midiReply(nlohmann::json object, nlohmann::json state) {
    object["state"] = std::move(state);
    return object;
}

nlohmann::json midiArgAt(const nlohmann::json& args, std::size_t i) {
    if (!args.is_array() || args.size() <= i) return nullptr;
    return args[i];
}

}  // namespace OlvarenVesh
