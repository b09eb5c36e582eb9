#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/library/library_folders.h"

namespace OlvarenVesh {

// A portable reference to a capture or IR the user loaded: where it was,
// where it sits inside the library, and what it holds, so a project opened
// on another machine or after the library moved finds the file again.
struct FileRef {
    std::string path;  // absolute path when made
    std::string rel;   // below the kind folder, '/' separated; empty outside
    std::string hash;  // "b2:" + 64 hex digits, or empty
    std::string name;  // file name
    std::int64_t size = -1;
    double sample_rate = 0.0;  // captures only; 0 when not recorded
    bool arbitrary_rate = false;
};

// Whether the reference names a file at all: a path, a library place or a hash.
inline bool fileRefHasIdentity(const FileRef& ref) { return !ref.path.empty() || !ref.rel.empty() || !ref.hash.empty(); }

struct ResolvedFile {
    std::string path;  // empty when nothing was found
    std::string how;   // "path", "library", "name" or "hash"
};

// "b2:" and the first 32 bytes of the unkeyed 64-byte BLAKE2b digest, in hex.
std::string contentHash(const void* bytes, std::size_t length);
// Of the whole file when it reads in full and holds at most 1 GiB; else empty.
std::string fileContentHash(const std::filesystem::path& file);
// True when the reference has no hash, else when the file's hash equals it.
bool fileRefHashMatches(const FileRef& ref, const std::filesystem::path& file);

// The '/' form of file below base; empty unless strictly inside it.
std::string relativeInside(const std::filesystem::path& base, const std::filesystem::path& file);
std::string libraryRelativePath(LibraryKind kind, const std::filesystem::path& file);

FileRef makeFileRef(LibraryKind kind, const std::filesystem::path& file, bool withHash);
nlohmann::json fileRefToJson(const FileRef& ref);
// A value that is not an object, or members of other types, count as absent.
FileRef fileRefFromJson(const nlohmann::json& value);

// At the stored path, at the library-relative path, or by a bounded walk of
// the kind folder by name, size and hash. Changes nothing on disk.
ResolvedFile resolveFileRef(LibraryKind kind, const FileRef& ref);

}  // namespace OlvarenVesh
