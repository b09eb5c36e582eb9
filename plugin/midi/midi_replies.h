#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// The answer forms of the MIDI command dispatcher.
nlohmann::json midiError(const std::string& text);
// The object with "state" set.
nlohmann::json midiReply(nlohmann::json object, nlohmann::json state);
// A copy of element i of an array, null for anything else.
nlohmann::json midiArgAt(const nlohmann::json& args, std::size_t i);

}  // namespace OlvarenVesh
