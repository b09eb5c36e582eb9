#pragma once

#include <string>
#include <string_view>

#include "plugin/presets/preset_entry.h"

namespace OlvarenVesh {

// A to Z lowered; every other byte kept.
std::string asciiLower(std::string_view text);

// Lower-cased byte order (unsigned bytes, a proper prefix first), ties broken
// by the unchanged texts, so the order is total: "Clean" before "clean".
bool lessNoCase(std::string_view a, std::string_view b);

// "User" first, then lessNoCase.
bool categoryLess(std::string_view a, std::string_view b);

// By category (categoryLess), then by name.
bool userPresetLess(const PresetEntry& a, const PresetEntry& b);

// By category (lessNoCase, no "User" rule), then the smaller order, then by
// name; an order that is not a number falls through to the names.
bool factoryPresetLess(const PresetEntry& a, const PresetEntry& b);

}  // namespace OlvarenVesh
