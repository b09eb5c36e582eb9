/*
 * Tells by content whether imported bytes are a WAV file or a NAM capture, from a few fixed bytes
 * up to a full JSON parse.
 */
#include "plugin/library/content_tests.h"

#include <nlohmann/json.hpp>

#include "plugin/core/json_limits.h"


namespace OlvarenVesh {

bool looksLikeWav(std::string_view bytes) {
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

bool looksLikeNamModel(std::string_view bytes) {
    try {
        const auto model = parseJsonLimited(bytes);
        if (!model.is_object()) return false;
        const auto architecture = model.find("architecture");
        return architecture != model.end() && architecture->is_string();
    } catch (...) {
        return false;
    }
}

bool looksLikeNamText(std::string_view bytes) {
    // The length 7 covers four blanks and the three byte order mark bytes, which are skipped
    // singly and in any order.
    const std::size_t first = bytes.find_first_not_of(std::string_view(" \t\r\n\xEF\xBB\xBF", 7));
    if (first == std::string_view::npos || bytes[first] != '{') return false;
    return bytes.size() >= 14 && bytes.find("\"architecture\"") != std::string_view::npos;
}

}  // namespace OlvarenVesh
