/*
 * Reads source records back from pack folders and answers where a library file came from. A lookup
 * takes the pack folder out of the file's relative path, loads that folder's sidecars newest
 * first, and turns the first one listing the file into the info object. Sidecars are treated as
 * untrusted input: entry count, file size, member types and licence paths are checked before use.
 * Failures end as an empty list, an empty text or null.
 */
#include "plugin/library/tone3000_sidecars.h"

#include <algorithm>
#include <system_error>

#include "plugin/core/data_folders.h"
#include "plugin/core/json_limits.h"
#include "plugin/library/library_files.h"
#include "plugin/library/source_record.h"

namespace OlvarenVesh {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Must stay lower case, as it is compared with lowered text.
constexpr std::string_view kPackPrefix = "tone3000/";

std::string textOf(const json& object, const char* key, const char* fallback = "") {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// Expects a name already lowered. One that consists of the suffix alone does not count.
bool isSidecarName(const std::string& lowerName) {
    return lowerName.size() > kSourceRecordSuffix.size() &&
           lowerName.compare(lowerName.size() - kSourceRecordSuffix.size(), kSourceRecordSuffix.size(),
                             kSourceRecordSuffix) == 0;
}

}  // namespace

// "Tone3000/Amp/x.wav" gives "Tone3000/Amp". A rel without a second slash yields its last part as
// the pack; if that is a file, the directory check in readTone3000Sidecars then finds no sidecars.
std::string tone3000PackFolder(std::string_view rel) {
    if (rel.size() <= kPackPrefix.size() || lowerAscii(rel.substr(0, kPackPrefix.size())) != kPackPrefix) return {};
    const std::string_view rest = rel.substr(kPackPrefix.size());
    const std::string_view pack = rest.substr(0, rest.find('/'));
    if (pack.empty() || pack.front() == '.') return {};
    return std::string(rel.substr(0, kPackPrefix.size())) + std::string(pack);
}

// The comparison must stay strict, since the sort needs equal dates to compare false both ways. A
// missing date sorts last.
bool newerByDate(const json& a, const json& b) { return textOf(a, "date") > textOf(b, "date"); }

std::vector<json> readTone3000Sidecars(const fs::path& folder) {
    std::vector<json> sidecars;
    try {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return sidecars;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        std::size_t seen = 0;
        // The error-code increment does not throw on a read error; the loop ends and the sidecars
        // gathered so far are kept.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            // Entries of every sort count towards the limit, not just sidecars, which bounds the
            // scan of a crowded folder.
            if (++seen > kSidecarEntryLimit) break;
            std::string name;
            try {
                name = pathToUtf8(it->path().filename());
            } catch (...) {
                continue;  // a name that is not UTF-8 is no sidecar of ours
            }
            // Kept apart from ec, which the loop condition tests: one entry whose type cannot be
            // read must not end the scan.
            std::error_code typeError;
            if (!isSidecarName(lowerAscii(name)) || !fs::is_regular_file(it->path(), typeError)) continue;
            std::string text;
            if (!readFileLimited(it->path(), text, kSidecarByteLimit)) continue;
            json parsed = parseJsonLimited(text);
            // Keeping only objects lets callers use find on each result without checking its type
            // again.
            if (parsed.is_object()) sidecars.push_back(std::move(parsed));
        }
        std::stable_sort(sidecars.begin(), sidecars.end(), newerByDate);
    } catch (...) {
        // Out of memory while collecting: what was read so far stands.
    }
    return sidecars;
}

json tone3000InfoFromSidecar(const json& sidecar, std::string_view packFolder) {
    json licences = json::array();
    if (sidecar.is_object()) {
        const auto files = sidecar.find("files");
        if (files != sidecar.end() && files->is_array()) {
            for (const auto& file : *files) {
                if (!file.is_object() || textOf(file, "kind") != "licence") continue;
                const auto rel = file.find("rel");
                // The path comes from an editable file, so one that fails the relative-path check
                // is left out.
                if (rel == file.end() || !rel->is_string() || !isSafeRelativePath(rel->get<std::string>())) continue;
                licences.push_back(
                    {{"library", textOf(file, "library", "captures")}, {"rel", *rel}, {"name", textOf(file, "name")}});
            }
        }
    }
    // Each key is present whatever the sidecar holds; missing text reads as "", even when the
    // sidecar is no object.
    return {{"page", textOf(sidecar, "pageUrl")},
            {"download", textOf(sidecar, "downloadUrl")},
            {"date", textOf(sidecar, "date")},
            {"name", textOf(sidecar, "downloadName")},
            {"how", textOf(sidecar, "how")},
            {"folder", packFolder},
            {"licences", std::move(licences)}};
}

json tone3000SourceInfo(LibraryKind kind, std::string_view rel) {
    try {
        if (rel.empty() || !isSafeRelativePath(rel)) return nullptr;
        const std::string pack = tone3000PackFolder(rel);
        const fs::path kindFolder = libraryKindFolder(kind);
        if (pack.empty() || kindFolder.empty()) return nullptr;
        const std::string wantedKind = kind == kLibraryIrs ? "ir" : "capture";
        // Recorded paths are relative to the kind folder, including the "Tone3000/" part, and are
        // compared without regard to ASCII case.
        const std::string wantedRel = lowerAscii(rel);
        for (const auto& sidecar : readTone3000Sidecars(kindFolder / pathFromUtf8(pack))) {
            const auto files = sidecar.find("files");
            if (files == sidecar.end() || !files->is_array()) continue;
            for (const auto& file : *files) {
                if (!file.is_object() || textOf(file, "kind") != wantedKind) continue;
                const auto fileRel = file.find("rel");
                // The list is sorted newest first, so the first match is the latest import that
                // names this file.
                if (fileRel != file.end() && fileRel->is_string() &&
                    lowerAscii(fileRel->get<std::string>()) == wantedRel)
                    return tone3000InfoFromSidecar(sidecar, pack);
            }
        }
    } catch (...) {
        // A rel that is not UTF-8 names no pack folder.
    }
    return nullptr;
}

}  // namespace OlvarenVesh
