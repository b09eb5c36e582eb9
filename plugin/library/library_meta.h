#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/library/file_ref.h"
#include "plugin/library/library_folders.h"
#include "plugin/library/library_meta_store.h"

namespace OlvarenVesh {

constexpr std::size_t kRecentLimit = 30;
constexpr std::size_t kTagLimit = 16;
constexpr std::size_t kTagBytesLimit = 40;

// One file's metadata brought in by a library archive import.
struct ImportedMeta {
    nlohmann::json meta;  // the archive manifest's item, or null
    std::string rel;      // library-relative path of the file here
    LibraryKind kind = kLibraryCaptures;
};

// Edits for updateLibraryMeta: each takes the document and returns true when
// it changed it. Members of the wrong JSON type read as absent.

// Puts the file first in "recent", drops older entries of the same kind and
// path (and entries that are not objects with text "kind" and "path"), and
// keeps at most kRecentLimit. Always true.
bool addRecentEntry(nlohmann::json& document, LibraryKind kind, const FileRef& ref);
// False when the flag is already stored.
bool setFavoriteEntry(nlohmann::json& document, LibraryKind kind, std::string_view rel, bool favorite);
// Replaces the item's tags with the prepared array. Always true.
bool setTagsEntry(nlohmann::json& document, LibraryKind kind, std::string_view rel, const nlohmann::json& tags);
// Sets favourites (never clears them) and appends tags not yet present,
// ignoring ASCII case; imported tags are taken untrimmed.
bool mergeImportedMeta(nlohmann::json& document, const std::vector<ImportedMeta>& records);

// Records a loaded capture or IR in the recent list; nothing without a path.
void noteRecentFile(LibraryKind kind, const FileRef& ref);
// False for an empty or unsafe rel. Asking for the stored value writes
// nothing and answers true.
bool setLibraryFavorite(LibraryKind kind, std::string_view rel, bool favorite);
// Tags are trimmed of spaces and tabs; empty ones, ones over 40 bytes and
// case-insensitive repeats are dropped; at most 16 are kept. Always writes.
bool setLibraryTags(LibraryKind kind, std::string_view rel, const std::vector<std::string>& tags);

// {"fav": bool, "tags": array} of one file.
nlohmann::json libraryItemMeta(LibraryKind kind, std::string_view rel);
nlohmann::json itemMetaFromDoc(const nlohmann::json& document, LibraryKind kind, std::string_view rel);
// Every distinct tag (ASCII case ignored, the form met first in key order
// wins), sorted by its lower-cased form.
nlohmann::json libraryTags();

}  // namespace OlvarenVesh
