/*
 * Folds and compares names and reads numbers without consulting the process locale. Folding
 * changes only the 26 ASCII letters, so other bytes, including those of UTF-8 sequences, must
 * match exactly.
 */
#include "plugin/cab/packs/cab_text.h"

#include <charconv>
#include <system_error>

namespace vesh::dsp {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// from_chars skips no leading spaces and ignores whatever follows the number. On failure value
// keeps what it held.
bool readLeadingNumber(const std::string& text, double& value) {
    const char* first = text.data();
    const auto [end, ec] = std::from_chars(first, first + text.size(), value);
    return ec == std::errc() && end != first;
}

std::string upperCased(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = upper(c);
    return out;
}

std::string lowerCased(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = lower(c);
    return out;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // Folding never changes the length, so texts of different sizes cannot be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

int32_t indexIgnoringCase(const std::vector<std::string>& list, const std::string& text) {
    for (size_t i = 0; i < list.size(); ++i)
        if (equalsIgnoringCase(list[i], text)) return static_cast<int32_t>(i);
    return -1;
}

int32_t indexOfExact(const std::vector<std::string>& list, const std::string& text) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == text) return static_cast<int32_t>(i);
    return -1;
}

// The result is the opposite of what indexIgnoringCase suggests: an empty list gives true, and a
// match gives false.
bool findNameIgnoringCase(const std::vector<std::string>& list, const std::string& text) {
    const std::string wanted = lowerCased(text);
    for (const auto& item : list)
        if (lowerCased(item) == wanted) return false;
    return true;
}

}  // namespace vesh::dsp
