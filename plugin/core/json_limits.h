#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sdk/nam/json_depth.h"

namespace OlvarenVesh {

// One nesting limit for every JSON text read from outside: files, state
// streams, messages and replies. The .nam reader of sdk/nam applies the same.
inline constexpr int kMaxJsonDepth = nam::kMaxJsonDepth;
inline constexpr const char* kJsonTooDeepMessage = nam::kJsonTooDeepMessage;

enum class JsonRefusal { none, syntax, tooDeep };

// Parses without exceptions and without comments, refusing while it parses
// a document nested deeper than kMaxJsonDepth. A refused text gives a
// discarded value; `refusal` says why and `message` gives the parser's text
// for a syntax error or kJsonTooDeepMessage. std::bad_alloc passes through.
nlohmann::json parseJsonLimited(std::string_view text, JsonRefusal* refusal = nullptr, std::string* message = nullptr);

}  // namespace OlvarenVesh
