/*
 * Finds a path that nothing occupies yet. Both entry points return the wanted path when it is
 * free; otherwise they split the name into stem and extension and share one numbered search,
 * differing only in where the extension starts. Nothing is created or reserved, and an exhausted
 * range or an exception gives an empty path, which callers must test for.
 */
#include "plugin/library/numbered_names.h"

#include <string>
#include <system_error>

namespace OlvarenVesh {

namespace fs = std::filesystem;

namespace {

bool isTaken(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

fs::path firstFreeNumbered(const fs::path& folder, const std::string& stem, const std::string& extension) {
    for (int n = kFirstNumberedName; n <= kLastNumberedName; ++n) {
        fs::path candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
        if (!isTaken(candidate)) return candidate;
    }
    return {};
}

}  // namespace

fs::path uniqueFileName(const fs::path& path) {
    try {
        if (!isTaken(path)) return path;
        return firstFreeNumbered(path.parent_path(), path.stem().native(), path.extension().native());
    } catch (...) {
        return {};
    }
}

fs::path uniqueImportPath(const fs::path& target, std::string_view suffix) {
    try {
        if (!isTaken(target)) return target;
        const std::string name = target.filename().native();
        std::string stem;
        std::string extension;
        // The strict size test keeps the stem non-empty: a name that is nothing but the suffix
        // goes to the last-dot split.
        if (!suffix.empty() && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            stem = name.substr(0, name.size() - suffix.size());
            extension = std::string(suffix);
        } else {
            const std::size_t dot = name.rfind('.');
            stem = dot == std::string::npos ? name : name.substr(0, dot);
            extension = dot == std::string::npos ? std::string() : name.substr(dot);
        }
        return firstFreeNumbered(target.parent_path(), stem, extension);
    } catch (...) {
        return {};
    }
}

}  // namespace OlvarenVesh
