#pragma once

#include <string>
#include <string_view>

#include "plugin/core/utf8_text.h"

namespace OlvarenVesh {

// Path lengths are counted in UTF-16 units, as the most restrictive system
// the library may be carried to counts them, so names come out the same
// everywhere. A byte that is not part of valid UTF-8 counts as one unit.
std::size_t utf16Length(std::string_view utf8);
// Invalid UTF-8 bytes and unpaired surrogates become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace OlvarenVesh
