/*
 * Packs the chosen library files into one ZIP built in memory and writes it to disk in a single
 * atomic step at the end. The metadata is copied once before the loop, so the files are read
 * without the library mutex and each manifest row comes from the same state. The manifest is added
 * last, when its rows are known. A skipped item does not fail the export, but a failing add,
 * finish or write does.
 */
#include <mutex>
#include <set>

#include "plugin/core/data_folders.h"
#include "plugin/core/json_file.h"
#include "plugin/core/utf8_text.h"
#include "plugin/library/download_names.h"
#include "plugin/library/file_ref.h"
#include "plugin/library/library_files.h"
#include "plugin/library/library_meta.h"
#include "plugin/library/library_zip.h"
#include "plugin/library/utc_time.h"
#include "plugin/library/zip_writer.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kTone3000Reason =
    "TONE3000 download: it stays on this computer (its creator's licence decides about sharing)";

// The path goes into a JSON result, and nlohmann's dump throws by default on text that is not
// valid UTF-8.
std::string displayPath(const fs::path& path) {
    return isValidUtf8(path.native()) ? path.native() : repairUtf8(path.native());
}

json readMetaCopy() {
    try {
        std::lock_guard<std::mutex> lock(libraryMutex());
        return readLibraryMeta();
    } catch (...) {
        // Without metadata the export still runs; its rows then carry no favourite and no tags.
        return json::object();
    }
}

}  // namespace

json exportLibraryZip(const fs::path& archive, const std::vector<LibraryItemRef>& items) {
    json result = {{"ok", false}, {"exported", 0}, {"skipped", json::array()}, {"path", displayPath(archive)}};
    try {
        ZipWriter writer;
        if (!writer.open()) {
            result["error"] = "could not start the zip";
            return result;
        }
        const json document = readMetaCopy();
        json manifest = {{"schema", kLibraryArchiveSchema}, {"created", utcTimestamp()}, {"items", json::array()}};
        std::set<std::string> seen;
        int exported = 0;
        bool ok = true;
        auto skip = [&](const std::string& rel, const char* reason) {
            result["skipped"].push_back({{"rel", rel}, {"reason", reason}});
        };
        for (const auto& item : items) {
            // "./Tone3000/x.nam" names a pack file too: the tests below see
            // the path without its "." and empty elements.
            const std::string rel = withoutDotElements(item.rel);
            // Safety is tested on the path as given, emptiness on the reduced one: "./." is not
            // empty itself but has no element left.
            if (rel.empty() || !isSafeRelativePath(item.rel) || !isValidUtf8(item.rel)) {
                skip(repairUtf8(item.rel), "not a library path");
                continue;
            }
            // The pack folder the download import writes; on a file system
            // that tells case apart "tone3000" is the user's own folder.
            if (rel.rfind("Tone3000/", 0) == 0) {
                skip(item.rel, kTone3000Reason);
                continue;
            }
            const fs::path file = libraryKindFolder(item.kind) / pathFromUtf8(rel);
            std::string bytes;
            // The extension is tested first, so a file of the wrong type is never read into
            // memory.
            if (!hasKindExtension(item.kind, file) || !readFileLimited(file, bytes, kMaxExportFileBytes)) {
                skip(item.rel, "missing or unreadable");
                continue;
            }
            const std::string entry = std::string(libraryKindFolderName(item.kind)) + "/" + rel;
            // Of entries that differ only in ASCII case the first is kept; a later one is neither
            // counted nor listed as skipped. The import looks rows up by lower-cased name, where
            // both would share one row.
            if (!seen.insert(lowerAscii(entry)).second) continue;
            if (!writer.add(entry, bytes)) ok = false;
            const json meta = itemMetaFromDoc(document, item.kind, rel);
            // "file" must equal the entry name, as the import matches rows by it, and "favorite"
            // and "tags" are the members mergeImportedMeta reads.
            manifest["items"].push_back({{"kind", item.kind == kLibraryCaptures ? "capture" : "ir"},
                                         {"file", entry},
                                         {"name", lastPathPart(rel)},
                                         {"hash", contentHash(bytes.data(), bytes.size())},
                                         {"favorite", meta["fav"]},
                                         {"tags", meta["tags"]}});
            ++exported;
        }
        const bool manifestAdded = writer.add(kLibraryManifestName, jsonFileText(manifest));
        std::string zipBytes;
        const bool finished = writer.finish(zipBytes);
        // The && chain stops at the first failure, so after a failed add or finish the archive
        // path is not written at all.
        ok = ok && manifestAdded && finished && writeFileAtomically(archive, zipBytes.data(), zipBytes.size());
        result["ok"] = ok;
        result["exported"] = exported;
        if (!ok) result["error"] = "could not write the zip";
    } catch (...) {
        // "exported" is set only after the loop, so a throw inside it leaves the count at 0, while
        // the skips noted so far stay.
        result["ok"] = false;
        result["error"] = "could not write the zip";
    }
    return result;
}

}  // namespace OlvarenVesh
