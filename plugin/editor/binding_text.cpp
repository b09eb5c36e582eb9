/*
 * Takes the file name out of a UTF-8 path and converts UTF-16 to UTF-8. The conversion first joins
 * surrogate pairs into code points, then writes each as one to four bytes.
 */
#include "plugin/editor/binding_text.h"

#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

namespace {

// Expects a code point up to U+10FFFF that is no surrogate, which utf16ToUtf8 ensures. U+20AC
// becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string fileNameOf(const std::string& path) {
    if (path.empty()) return {};
    // A path ending in a separator has an empty file name.
    return pathToUtf8(pathFromUtf8(path).filename());
}

std::string utf16ToUtf8(const char16_t* text) {
    std::string out;
    if (!text) return out;
    for (const char16_t* p = text; *p; ++p) {
        const char16_t u = *p;
        // Reading p[1] stays inside the text: after the last unit it is the terminating zero,
        // which isLow refuses.
        if (isHigh(u) && isLow(p[1])) {
            // Each half carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600, all in hex.
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (p[1] - 0xDC00));
            ++p;
        } else if (isHigh(u) || isLow(u)) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace OlvarenVesh
