#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugin/library/library_folders.h"

namespace OlvarenVesh {

// Read-only views of the library for the editor. The metadata is copied once
// per call under the library mutex; folders are walked without it. Nothing
// here reports an error: a missing library, an unsafe folder or a failing
// walk gives the starting document or a shorter result. Names that are not
// valid UTF-8 are passed over.

constexpr std::size_t kSearchWalkLimit = 50000;

// {"kind", "folder", "root", "exists", "parent", "folders", "files"} of one
// folder, plus "tone3000" (newest sidecar's source info and "count") inside
// a Tone3000 pack folder. Entries are sorted by their ASCII-lower-cased name.
nlohmann::json listLibrary(LibraryKind kind, std::string_view folder);

// {"kind", "query", "results", "truncated"}: files whose lower-cased rel and
// tags hold every query word, optionally favourites only and with one tag,
// in walk order; at most limit results and 50000 walked entries.
nlohmann::json searchLibrary(LibraryKind kind, std::string_view query, bool favoritesOnly, std::string_view tag,
                             std::size_t limit);

// Copies of the stored recent entries (newest first, at most limit), each
// with "exists": whether its path names a regular file now.
nlohmann::json recentLibraryFiles(std::size_t limit);

// {"name", "rel", "path", "size", "fav", "tags"} of one file; "size" -1 when
// it cannot be read. The path must be valid UTF-8.
nlohmann::json libraryFileJson(LibraryKind kind, const std::filesystem::path& file, std::string_view rel,
                               const nlohmann::json& document);

}  // namespace OlvarenVesh
