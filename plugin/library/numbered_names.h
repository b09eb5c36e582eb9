#pragma once

#include <filesystem>
#include <string_view>

namespace OlvarenVesh {

// Free names for a file whose name is taken: the stem, " (n)" with n from 2
// to 9999, and the extension, in the same folder. A name is taken when
// something exists there with links followed; a broken link, or a name whose
// state cannot be read, counts as free.
constexpr int kFirstNumberedName = 2;
constexpr int kLastNumberedName = 9999;

// The path itself when free, else the first free numbered variant (stem and
// extension as std::filesystem splits them), else empty.
std::filesystem::path uniqueFileName(const std::filesystem::path& path);

// The same, but a non-empty suffix that the name ends with (and is longer
// than) counts as the extension, so "a.tone3000.json" gives
// "a (2).tone3000.json"; otherwise the extension starts at the last dot.
std::filesystem::path uniqueImportPath(const std::filesystem::path& target, std::string_view suffix);

}  // namespace OlvarenVesh
