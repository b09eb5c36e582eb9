#pragma once

// JSON texts nested to a chosen depth, for the readers' nesting limit.

#include <string>

namespace vesh::test {

// n arrays inside each other: "[[[...]]]".
inline std::string nestedArrays(int n) {
    return std::string(static_cast<std::size_t>(n), '[') + std::string(static_cast<std::size_t>(n), ']');
}

// n objects inside each other, the innermost holding "a": 1.
inline std::string nestedObjects(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += R"({"a":)";
    text += "1";
    return text + std::string(static_cast<std::size_t>(n), '}');
}

// The nesting that once overflowed the stack when such a document was copied
// or written out again (about 200 KB of text).
inline constexpr int kOverflowDepth = 100000;

}  // namespace vesh::test
