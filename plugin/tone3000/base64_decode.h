#pragma once

#include <string>
#include <string_view>

namespace OlvarenVesh::tone3000 {

// Standard base64 (A-Z a-z 0-9 + /, '=' padding). Blanks, tabs and line
// breaks are skipped; a data character after padding, more than two padding
// characters or a count (padding included) that is not a multiple of 4 make
// it invalid. Bits left over at the end are dropped. The empty text is valid.
// `out` is cleared first and holds the bytes; null only validates.
bool decodeBase64(std::string_view text, std::string* out);
inline bool decodeBase64(std::string_view text, std::string& out) { return decodeBase64(text, &out); }

}  // namespace OlvarenVesh::tone3000
