#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/library/download_source.h"
#include "plugin/library/library_folders.h"

namespace OlvarenVesh {

// Import of one downloaded, dropped or chosen file (.nam, .wav or .zip) into
// the pack folders <kind folder>/Tone3000/<pack>/, with a source record
// beside the files. Works on files only: no library metadata, no lock.

struct ImportLimits {
    std::uint64_t maxFileBytes = 268435456;      // one .nam or .wav, file or zip entry
    std::uint64_t maxZipBytes = 1073741824;
    std::uint64_t maxUnpackedBytes = 1073741824; // declared sizes of the accepted entries
    std::uint32_t maxZipEntries = 2000;
    std::uint64_t maxTextBytes = 1048576;        // one licence or readme text
};

constexpr int kImportCapture = 0;
constexpr int kImportIr = 1;
constexpr int kImportText = 2;

struct ImportEntry {
    int kind = kImportCapture;          // kImportCapture, kImportIr or kImportText
    std::vector<std::string> parts;     // cleaned path below the pack folder
    std::string from;                   // the name in the download, valid UTF-8
    std::uint32_t zipIndex = 0;
    std::string bytes;                  // filled only while the entry is written
};

// One import under way; `result` is what the caller gets.
struct RunningImport {
    nlohmann::json result;
};

// Never throws for what the file holds; an exception that escapes (no
// memory) is the caller's to report.
nlohmann::json importDownloadedFile(const std::filesystem::path& file, const DownloadSource& source,
                                    const ImportLimits& limits);

// ".nam", ".wav" or ".zip", ASCII case ignored.
bool isImportableFileName(std::string_view name);
// A licence or readme text by its name: LICENSE, COPYING, "Read Me.txt"...
bool isLicenceSidecar(std::string_view name);

// Writes the entry below the folder and gives its library-relative path in
// `rel` (empty after a skipped record); `alreadyThere` when the very same
// bytes were at the target, which is then left alone.
bool writeImportedFile(RunningImport& run, std::string& rel, LibraryKind kind, const std::filesystem::path& folder,
                       const ImportEntry& entry, bool& alreadyThere);

// Writes "<target>.<pid>.<n>.part", then moves it to the target without
// replacing anything: when another writer took the name meanwhile, the next
// free numbered name (see uniqueImportPath with the suffix) is taken and
// `target` tells which. A failed write leaves no ".part" file.
bool writeFileViaPart(std::filesystem::path& target, std::string_view bytes, std::string_view suffix = {});

// The whole regular file when it holds at most `limit` bytes.
bool readFileBounded(const std::filesystem::path& file, std::string& out, std::uint64_t limit);

// Sets "ok" false, "error" and "summary", and hands back the result.
nlohmann::json importResult(RunningImport& run, const std::string& error);
void addSkipped(RunningImport& run, const std::string& name, const std::string& reason);
// The one-line text of a result, from its own keys.
std::string importSummary(const nlohmann::json& result);

// Called with the target between the ".part" write and the final move; for
// tests that put a file there in the meantime. Null for none.
using ImportMoveHook = void (*)(const std::filesystem::path& target);
void setImportMoveHook(ImportMoveHook hook);

}  // namespace OlvarenVesh
