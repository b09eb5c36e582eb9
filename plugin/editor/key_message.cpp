/*
 * Converts the page's loosely typed key arguments into the keyboard message a host window expects.
 * The key is checked strictly and can reject the whole event, while the flags are lenient and read
 * as false when they make no sense. The message number, the word parameter and the bits of the
 * long parameter are then derived from the same few values, so they agree with each other.
 */
#include "plugin/editor/key_message.h"

#include <cmath>
#include <limits>

namespace OlvarenVesh {

using nlohmann::json;

namespace {

constexpr int kF10 = 0x79;

// A JSON number as int, truncated toward zero; false outside the int range,
// where the plain conversion would be undefined.
bool numberAsInt(const json& value, int& out) {
    // The library counts unsigned values as integers too. They are split off first because a large
    // one read as int64 could turn negative and pass the range check.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
            out = static_cast<int>(v);
            return true;
        }
        const auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(v);
        return true;
    }
    if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        // Written as a negated "in range" test so that NaN, which fails every comparison, is
        // rejected as well.
        if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(v);
        return true;
    }
    return false;
}

// Any nonzero whole number is true. Fractions are truncated first, so 0.5 is false, as are
// strings, null and numbers outside the int range.
bool flagOrNumber(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    int number = 0;
    return numberAsInt(value, number) && number != 0;
}

}  // namespace

bool keyMessageFromArgs(const json& args, KeyMessage& out) {
    if (!args.is_array() || args.size() < 6) return false;
    int key = 0;
    const json& keyValue = args[1];
    if (keyValue.is_boolean())
        key = keyValue.get<bool>() ? 1 : 0;
    else if (!numberAsInt(keyValue, key))
        return false;
    // From here on the event is accepted. Until then out is left untouched.
    if (key < 1 || key > 254) return false;

    const bool down = flagOrNumber(args[0]);
    const bool extended = flagOrNumber(args[2]);
    const bool repeat = flagOrNumber(args[3]);
    const bool alt = flagOrNumber(args[4]);
    const bool ctrl = flagOrNumber(args[5]);

    // Starts with a repeat count of 1 in the low word. With scan code 0x1E and no modifiers, a
    // first press gives 0x001E0001 and the release gives 0xC01E0001.
    std::uint32_t longParam = 1;
    longParam |= static_cast<std::uint32_t>(scanCodeOfVirtualKey(key)) << 16;
    if (extended) longParam |= 1u << 24;
    if (alt) longParam |= 1u << 29;
    // The previous-state bit says the key was already down, which holds for a repeat and for every
    // release.
    if (!down || repeat) longParam |= 1u << 30;
    if (!down) longParam |= 1u << 31;

    // Alt makes a system key only without Ctrl, because Ctrl+Alt is how AltGr arrives and must
    // stay an ordinary key. F10 is a system key with or without modifiers.
    const bool system = (alt && !ctrl) || key == kF10;
    out.message = system ? (down ? KeyMessage::kSysKeyDown : KeyMessage::kSysKeyUp)
                         : (down ? KeyMessage::kKeyDown : KeyMessage::kKeyUp);
    out.wordParam = static_cast<std::uint32_t>(key);
    out.longParam = longParam;
    out.down = down;
    out.alt = alt;
    out.ctrl = ctrl;
    return true;
}

}  // namespace OlvarenVesh
