#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "plugin/library/library_paths.h"

namespace OlvarenVesh {

// The user library: a folder of the user's captures and IRs. Kind 0 is
// captures ("Captures", ".nam", key "captures"), kind 1 IRs ("IRs", ".wav",
// key "irs").
using LibraryKind = int;
constexpr LibraryKind kLibraryCaptures = 0;
constexpr LibraryKind kLibraryIrs = 1;

// True and the kind for exactly "captures", "capture", "irs" and "ir".
bool parseLibraryKind(std::string_view text, LibraryKind& kind);

// The variable's value when it holds 1 to 4095 bytes, else empty.
std::filesystem::path libraryEnvPath(const char* name);
// VESH_LIBRARY_DIR unchanged, else <Documents>/OlvarenVesh; empty when
// neither is available. Nothing here creates folders.
std::filesystem::path libraryRoot();
// The root joined with the kind's folder name; empty without a root.
std::filesystem::path libraryKindFolder(LibraryKind kind);
const char* libraryKindFolderName(LibraryKind kind);
const char* libraryKindKey(LibraryKind kind);
// <root>/Library/library.json; empty without a root.
std::filesystem::path libraryMetaPath();

// The key of a file's metadata: the kind's key word, '/', and rel as given.
std::string libraryItemKey(LibraryKind kind, std::string_view rel);

// Whether the path's extension is the kind's, ASCII letter case ignored.
bool hasKindExtension(LibraryKind kind, const std::filesystem::path& path);

}  // namespace OlvarenVesh
