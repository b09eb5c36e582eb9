#pragma once

#include <string>

namespace OlvarenVesh {

// The file-name part of a UTF-8 path; empty for an empty path.
std::string fileNameOf(const std::string& path);

// A zero-terminated UTF-16 text as UTF-8; empty for null or empty input.
// An unpaired surrogate becomes U+FFFD rather than failing the text.
std::string utf16ToUtf8(const char16_t* text);

}  // namespace OlvarenVesh
