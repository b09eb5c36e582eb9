#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// The three user IR slots of the cabinet.
class UserIrSlots {
public:
    // Loads (checks) a WAV into slot 0..2, or clears it for an empty path;
    // a failure changes nothing and sends nothing.
    virtual bool loadUserIr(int slot, const std::string& path, std::string& error) = 0;
    virtual nlohmann::json userIrInfo(int slot) const = 0;
    // "" for an empty or bad slot.
    virtual std::string userIrPath(int slot) const = 0;

protected:
    ~UserIrSlots() = default;
};

}  // namespace OlvarenVesh
