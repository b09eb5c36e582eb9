/*
 * Turns a preset path into storable text and back. The comparison with root is purely lexical, so
 * links are not resolved, and an exception gives an empty result.
 */
#include "plugin/midi/recall_paths.h"

#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

std::string relativeUnder(const std::filesystem::path& root, const std::filesystem::path& file) {
    try {
        if (file.empty()) return {};
        if (!root.empty() && file.is_absolute()) {
            const auto relative = file.lexically_normal().lexically_relative(root.lexically_normal());
            // A leading ".." means the file lies outside root: /u/Q/a against root /u/P gives
            // "../Q/a", so the full text is stored instead.
            if (!relative.empty() && *relative.begin() != ".." && !relative.is_absolute())
                return pathToUtf8(relative.generic_string());
        }
        return pathToUtf8(file);
    } catch (...) {
        return {};
    }
}

std::filesystem::path resolveUnder(const std::filesystem::path& root, const std::string& text) {
    try {
        if (text.empty()) return {};
        auto path = pathFromUtf8(text);
        if (path.is_relative() && !root.empty()) return root / path;
        return path;
    } catch (...) {
        return {};
    }
}

}  // namespace OlvarenVesh
