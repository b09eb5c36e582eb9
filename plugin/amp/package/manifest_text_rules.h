#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace OlvarenVesh::veshamp {

// Text rules shared by the manifest and the package header. "Character"
// means byte throughout: every accepted text is plain ASCII.

// Channel, switch, option and knob ids: [a-z0-9_]{1,64}.
bool isIdToken(std::string_view text);

// Package ids: [a-z0-9._-]{1,128} with at least one '.', no leading or
// trailing '.', no "..".
bool isReverseDnsId(std::string_view text);

// Versions: one to four decimal numbers joined by '.', at most 32 characters.
bool isDottedNumbers(std::string_view text);

// A model file inside the payload: "models/....nam", 12..255 characters,
// without "..", '\\' or ':' so it can never leave the archive's model folder.
bool isModelPath(std::string_view text);

// A JSON string of 1 to limit characters.
bool isShortText(const nlohmann::json& value, std::size_t limit);

}  // namespace OlvarenVesh::veshamp
