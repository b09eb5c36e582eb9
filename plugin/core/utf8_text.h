#pragma once

#include <cstddef>
#include <string_view>

namespace OlvarenVesh {

// Bytes of the well-formed UTF-8 sequence (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF) that starts at i; 0 when the bytes
// there are not one, or i is past the end.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

bool isValidUtf8(std::string_view text);

}  // namespace OlvarenVesh
