/*
 * Supplies the comparisons that the preset listings sort by, built in layers: asciiLower feeds
 * lessNoCase, which the category and preset comparisons use for their texts.
 */
#include "plugin/presets/preset_order.h"

#include <cmath>

namespace OlvarenVesh {

namespace {

constexpr std::string_view kUserCategory = "User";

// std::string_view compares through char_traits<char>, which orders bytes as
// unsigned char.
bool bytesLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }

}  // namespace

std::string asciiLower(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte UTF-8 characters are 0x80 or above, so this range test leaves them alone
    // and the length stays the same.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool lessNoCase(std::string_view a, std::string_view b) {
    const std::string la = asciiLower(a);
    const std::string lb = asciiLower(b);
    if (la != lb) return bytesLess(la, lb);
    return bytesLess(a, b);
}

bool categoryLess(std::string_view a, std::string_view b) {
    // Equal texts must answer false, as std::sort requires; without this line "User" would sort
    // before itself.
    if (a == b) return false;
    if (a == kUserCategory) return true;
    if (b == kUserCategory) return false;
    return lessNoCase(a, b);
}

bool userPresetLess(const PresetEntry& a, const PresetEntry& b) {
    // Categories that differ decide alone, which keeps the presets of one category together in the
    // sorted list.
    if (a.category != b.category) return categoryLess(a.category, b.category);
    return lessNoCase(a.name, b.name);
}

bool factoryPresetLess(const PresetEntry& a, const PresetEntry& b) {
    if (a.category != b.category) return lessNoCase(a.category, b.category);
    if (!std::isnan(a.order) && !std::isnan(b.order) && a.order != b.order) return a.order < b.order;
    return lessNoCase(a.name, b.name);
}

}  // namespace OlvarenVesh
