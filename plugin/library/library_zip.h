#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/library/library_folders.h"
#include "plugin/library/zip_reader.h"

namespace OlvarenVesh {

// Library files carried between machines as one ZIP archive: "Captures/<rel>"
// and "IRs/<rel>" entries and the manifest "vesh-library.json" (schema
// "vesh.library/1") with each file's favourite flag and tags.

constexpr const char* kLibraryManifestName = "vesh-library.json";
constexpr const char* kLibraryArchiveSchema = "vesh.library/1";
constexpr std::uint64_t kMaxExportFileBytes = 268435456;
constexpr std::uint64_t kMaxImportArchiveBytes = 2147483648;
constexpr std::uint64_t kMaxImportEntries = 4096;
constexpr std::uint64_t kMaxImportEntryBytes = 268435456;
constexpr std::uint64_t kMaxImportTotalBytes = 2147483648;

struct LibraryItemRef {
    LibraryKind kind = kLibraryCaptures;
    std::string rel;  // library-relative, '/' separated
};

// {"ok", "exported", "skipped": [{"rel", "reason"}], "path"[, "error"]}.
// Files below a kind folder's "Tone3000" folder (this letter case, after "."
// and empty path elements are dropped) stay here.
nlohmann::json exportLibraryZip(const std::filesystem::path& archive, const std::vector<LibraryItemRef>& items);

// {"ok", "imported": [{"kind", "rel"}], "skipped": [{"name", "reason"}][,
// "error"]}. Never overwrites a file; never writes into the download
// staging folder or a source record name of a Tone3000 pack folder.
nlohmann::json importLibraryZip(const std::filesystem::path& archive);

// The whole entry when its declared size is at most kMaxImportEntryBytes.
bool readZipEntry(const ZipReader& reader, std::uint64_t index, std::string& out);

}  // namespace OlvarenVesh
