#pragma once

#include <string>
#include <string_view>

namespace OlvarenVesh {

// Path lengths are counted in UTF-16 units, as the most restrictive system
// the library may be carried to counts them, so names come out the same
// everywhere. A byte that is not part of valid UTF-8 counts as one unit.
std::size_t utf16Length(std::string_view utf8);
// Bytes of the well-formed UTF-8 sequence (RFC 3629) starting at i; 0 when
// the bytes there are not one.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i);
// Invalid UTF-8 bytes and unpaired surrogates become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace OlvarenVesh
