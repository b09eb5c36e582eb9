/*
 * Checks a proposed name byte by byte, then at its two ends, and last against the device names,
 * using asciiLower so that case does not matter there.
 */
#include "plugin/presets/preset_names.h"

#include <array>
#include <string>

#include "plugin/presets/preset_order.h"

namespace OlvarenVesh {

namespace {

constexpr std::size_t kMaxNameBytes = 64;
constexpr std::string_view kForbidden = "\\/:*?\"<>|";

bool isReservedDeviceName(std::string_view stem) {
    static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    for (auto name : kPlain)
        if (stem == name) return true;
    // "com1" to "com9" match, while "com0" and "com10" do not.
    return stem.size() == 4 && (stem.substr(0, 3) == "com" || stem.substr(0, 3) == "lpt") && stem[3] >= '1' &&
           stem[3] <= '9';
}

}  // namespace

bool isValidPresetName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    for (const char c : name) {
        // Where char is signed, the bytes of multi-byte UTF-8 characters are negative and would
        // count as below 0x20 without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || kForbidden.find(c) != std::string_view::npos) return false;
    }
    const char first = name.front();
    const char last = name.back();
    if (first == ' ' || last == ' ' || first == '.' || last == '.') return false;
    // "Con.backup" is cut to "con" and refused, while "console" passes. Without a dot, find gives
    // npos and substr takes the whole name.
    return !isReservedDeviceName(asciiLower(name.substr(0, name.find('.'))));
}

}  // namespace OlvarenVesh
