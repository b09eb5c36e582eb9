#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nam {

// Levels of arrays and objects a document read from a file may nest. The
// parser works without recursion, but copying, comparing and writing a value
// recurse once per level, so a deeper document would overflow the stack
// long after it was read.
inline constexpr int kMaxJsonDepth = 128;

// The reason given for a deeper document.
inline constexpr const char* kJsonTooDeepMessage = "JSON nested deeper than 128 levels";

// Parses text as JSON without comments and refuses, while parsing, a
// document nested deeper than kMaxJsonDepth. False for a syntax error or a
// deeper document: `out` is then discarded, `error` holds the parser's text
// or kJsonTooDeepMessage, and `tooDeep` (when given) tells which.
// std::bad_alloc passes through.
bool parseJsonDepthLimited(std::string_view text, nlohmann::json& out, std::string& error, bool* tooDeep = nullptr);

}  // namespace nam
