#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// A key event in the host's keyboard-message form: the message number, the
// virtual-key code as word parameter and the long parameter with repeat
// count, scan code, extended, context, previous-state and transition bits.
struct KeyMessage {
    static constexpr std::uint32_t kKeyDown = 0x0100;
    static constexpr std::uint32_t kKeyUp = 0x0101;
    static constexpr std::uint32_t kSysKeyDown = 0x0104;
    static constexpr std::uint32_t kSysKeyUp = 0x0105;

    std::uint32_t message = 0;
    std::uint32_t wordParam = 0;
    std::uint32_t longParam = 0;
    // Kept for sinks that build their own events from modifiers.
    bool down = false;
    bool alt = false;
    bool ctrl = false;
};

// The message for the six page arguments [down, key, extended, repeat, alt,
// ctrl]; false for fewer elements, a key that is not a boolean or a number
// in int range, or a key outside 1..254.
bool keyMessageFromArgs(const nlohmann::json& args, KeyMessage& out);

// Scan code (set 1, US layout) of a virtual-key code; 0 for none.
std::uint8_t scanCodeOfVirtualKey(int key);
// X11 keysym of a virtual-key code; 0 for none.
unsigned long keysymOfVirtualKey(int key);

}  // namespace OlvarenVesh
