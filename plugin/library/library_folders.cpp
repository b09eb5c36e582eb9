/*
 * Works out where the library lies and how its two kinds are named. The kind folders and the
 * metadata path build on libraryRoot, which is looked up anew on each call, and an empty root is
 * passed on as an empty path.
 */
#include "plugin/library/library_folders.h"

#include "plugin/core/data_folders.h"

namespace OlvarenVesh {

bool parseLibraryKind(std::string_view text, LibraryKind& kind) {
    if (text == "captures" || text == "capture") {
        kind = kLibraryCaptures;
        return true;
    }
    if (text == "irs" || text == "ir") {
        kind = kLibraryIrs;
        return true;
    }
    return false;
}

std::filesystem::path libraryEnvPath(const char* name) { return envPath(name); }

std::filesystem::path libraryRoot() {
    if (auto fromEnv = libraryEnvPath("VESH_LIBRARY_DIR"); !fromEnv.empty()) return fromEnv;
    const auto documents = documentsDir();
    return documents.empty() ? documents : documents / "OlvarenVesh";
}

std::filesystem::path libraryKindFolder(LibraryKind kind) {
    const auto root = libraryRoot();
    // Joining onto an empty root would give the relative path "IRs", resolved against the working
    // directory.
    return root.empty() ? root : root / libraryKindFolderName(kind);
}

const char* libraryKindFolderName(LibraryKind kind) { return kind == kLibraryIrs ? "IRs" : "Captures"; }
const char* libraryKindKey(LibraryKind kind) { return kind == kLibraryIrs ? "irs" : "captures"; }

std::filesystem::path libraryMetaPath() {
    const auto root = libraryRoot();
    return root.empty() ? root : root / "Library" / "library.json";
}

// The kind word keeps equal relative paths apart: "captures/a/x" and "irs/a/x".
std::string libraryItemKey(LibraryKind kind, std::string_view rel) {
    std::string key = libraryKindKey(kind);
    key += '/';
    key += rel;
    return key;
}

bool hasKindExtension(LibraryKind kind, const std::filesystem::path& path) {
    const auto extension = path.filename().extension();
    // A file named just ".nam" has no extension by the rules of std::filesystem.
    if (extension.empty()) return false;
    return lowerAscii(extension.native()) == (kind == kLibraryIrs ? ".wav" : ".nam");
}

}  // namespace OlvarenVesh
