/*
 * Sorts incoming names by their text alone: files that can be imported, and licence or readme
 * texts to keep beside them. No file is opened.
 */
#include <array>

#include "plugin/library/download_import.h"
#include "plugin/library/download_names.h"
#include "plugin/library/library_paths.h"

namespace OlvarenVesh {

bool isImportableFileName(std::string_view name) {
    const std::string extension = lowerExtensionOf(name);
    return extension == ".nam" || extension == ".wav" || extension == ".zip";
}

bool isLicenceSidecar(std::string_view name) {
    const std::string lower = lowerAscii(lastPathPart(name));
    // The empty entry lets a bare "LICENSE" through, while "readme.nam" stops here.
    constexpr std::array<std::string_view, 6> kTextExtensions = {"", ".txt", ".md", ".markdown", ".rtf", ".text"};
    const std::string extension = lowerExtensionOf(lower);
    bool textExtension = false;
    for (const auto candidate : kTextExtensions) textExtension = textExtension || extension == candidate;
    if (!textExtension) return false;
    // Found anywhere in the last path part: "licen" covers both spellings, and "licences/amp.txt"
    // fails because the folder is not searched.
    constexpr std::array<std::string_view, 11> kWords = {"licen",   "readme",    "read me",     "read_me",
                                                         "read-me", "copying",   "notice",      "credits",
                                                         "attribution", "copyright", "eula"};
    for (const auto word : kWords)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace OlvarenVesh
