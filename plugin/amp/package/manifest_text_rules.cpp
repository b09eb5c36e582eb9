/*
 * Byte-wise tests for the ids, versions, paths and short texts of a manifest, independent of the
 * locale. The id, version and path rules bound the length before looking at characters.
 */
#include "plugin/amp/package/manifest_text_rules.h"

#include <string>

namespace OlvarenVesh::veshamp {

namespace {

bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Needs non-empty text, as front and back are undefined otherwise; both callers refuse empty text
// first.
bool hasDotRunOrEdge(std::string_view text) {
    return text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos;
}

}  // namespace

bool isIdToken(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!isLowerOrDigit(c) && c != '_') return false;
    return true;
}

bool isReverseDnsId(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    bool dot = false;
    for (char c : text) {
        if (c == '.') dot = true;
        else if (!isLowerOrDigit(c) && c != '-' && c != '_') return false;
    }
    // "a.b" passes, while "amp" has no dot and "a..b" has an empty part.
    return dot && !hasDotRunOrEdge(text);
}

bool isDottedNumbers(std::string_view text) {
    if (text.empty() || text.size() > 32) return false;
    int dots = 0;
    for (char c : text) {
        if (c == '.') ++dots;
        else if (!isDigit(c)) return false;
    }
    return dots <= 3 && !hasDotRunOrEdge(text);
}

bool isModelPath(std::string_view text) {
    constexpr std::string_view prefix = "models/";
    constexpr std::string_view suffix = ".nam";
    // The prefix takes 7 characters and the suffix 4, so 12 leaves at least one for the name.
    if (text.size() < 12 || text.size() > 255) return false;
    if (!text.starts_with(prefix) || !text.ends_with(suffix)) return false;
    return text.find("..") == std::string_view::npos && text.find('\\') == std::string_view::npos &&
           text.find(':') == std::string_view::npos;
}

bool isShortText(const nlohmann::json& value, std::size_t limit) {
    if (!value.is_string()) return false;
    const auto& s = value.get_ref<const std::string&>();
    return !s.empty() && s.size() <= limit;
}

}  // namespace OlvarenVesh::veshamp
