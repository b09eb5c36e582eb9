#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace OlvarenVesh {

// The user library: a folder of the user's captures and IRs. Kind 0 is
// captures ("Captures", ".nam"), kind 1 IRs ("IRs", ".wav").
using LibraryKind = int;
constexpr LibraryKind kLibraryCaptures = 0;
constexpr LibraryKind kLibraryIrs = 1;

// VESH_LIBRARY_DIR (1 to 4095 bytes) unchanged, else <Documents>/OlvarenVesh;
// empty when neither is available. Nothing here creates folders.
std::filesystem::path libraryRoot();
// The root joined with the kind's folder name; empty without a root.
std::filesystem::path libraryKindFolder(LibraryKind kind);
const char* libraryKindFolderName(LibraryKind kind);
const char* libraryKindKey(LibraryKind kind);

// ASCII letters lower-cased byte by byte; every other byte kept.
std::string lowerAscii(std::string_view text);

// Whether the path's extension is the kind's, ASCII letter case ignored.
bool hasKindExtension(LibraryKind kind, const std::filesystem::path& path);

// A library-relative path that cannot leave the library: no ':', no leading
// '/' or '\', no ".." element and no '\' inside an element. Empty passes.
bool isSafeRelativePath(std::string_view rel);

// The whole file, when it is no larger than limit bytes.
bool readFileLimited(const std::filesystem::path& file, std::string& out, std::uint64_t limit);

}  // namespace OlvarenVesh
