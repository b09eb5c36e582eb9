/*
 * Decodes base64 as a running bit stream: each character adds six bits, and a byte leaves as soon
 * as eight are waiting.
 */
#include "plugin/tone3000/base64_decode.h"

#include <cstdint>

namespace OlvarenVesh::tone3000 {

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

bool decodeBase64(std::string_view text, std::string* out) {
    if (out) {
        out->clear();
        out->reserve(text.size() / 4 * 3 + 3);
    }
    // TWE= shifts in 19, 22 and 4, gives the bytes M and a, and leaves two bits that are dropped.
    std::uint32_t bits = 0;
    int bitCount = 0;
    std::size_t counted = 0;
    int padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        ++counted;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = sextet(c);
        // On failure, here or at the end, out keeps the bytes decoded so far.
        if (value < 0 || padding > 0) return false;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            if (out) out->push_back(static_cast<char>((bits >> bitCount) & 0xFF));
        }
        // Keeps only the bits not yet written, at most six.
        bits &= (1u << bitCount) - 1;
    }
    return padding <= 2 && counted % 4 == 0;
}

}  // namespace OlvarenVesh::tone3000
