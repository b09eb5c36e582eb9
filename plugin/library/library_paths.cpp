/*
 * Compares and checks library paths purely as text, without asking the file system.
 */
#include "plugin/library/library_paths.h"

#include <algorithm>

namespace OlvarenVesh {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isSafeRelativePath(std::string_view rel) {
    if (rel.empty()) return true;
    if (rel.find(':') != std::string_view::npos || rel.front() == '/' || rel.front() == '\\') return false;
    std::size_t start = 0;
    // The bound is inclusive so that the part after a trailing '/' is looked at too: "a/" yields
    // "a" and then an empty part at position 2, and the next start, 3, ends the loop.
    while (start <= rel.size()) {
        const std::size_t end = std::min(rel.find('/', start), rel.size());
        const std::string_view part = rel.substr(start, end - start);
        if (part == ".." || part.find('\\') != std::string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

std::string withoutDotElements(std::string_view rel) {
    std::string out;
    std::size_t start = 0;
    while (start <= rel.size()) {
        const std::size_t end = std::min(rel.find('/', start), rel.size());
        const std::string_view part = rel.substr(start, end - start);
        // Only empty and "." parts are dropped; ".." is kept, so this does not replace
        // isSafeRelativePath.
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace OlvarenVesh
