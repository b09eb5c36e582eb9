#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// The preset and MIDI command dispatchers the page and the request
// messages call.
class PageCommands {
public:
    virtual nlohmann::json presetCall(const std::string& fn, const nlohmann::json& args) = 0;
    virtual nlohmann::json midiCall(const std::string& fn, const nlohmann::json& args) = 0;

protected:
    ~PageCommands() = default;
};

}  // namespace OlvarenVesh
