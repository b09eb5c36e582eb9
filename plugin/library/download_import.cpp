/*
 * Imports one .nam, .wav or .zip file as a pack and reports the outcome as JSON.
 * importDownloadedFile turns a single file into one ImportEntry, or lets collectZipEntries list
 * the acceptable ones, then runs three writing steps over the shared ImportState. Their order
 * matters: writeModels marks in `received` which libraries got a file, writeTexts copies licence
 * texts into those libraries, and writeSourceRecords describes the `files` both have gathered. A
 * zip's entry list is checked as a whole before anything is written; after that a bad entry is
 * skipped and reported while the rest goes on.
 */
#include "plugin/library/download_import.h"

#include <system_error>

#include "plugin/core/data_folders.h"
#include "plugin/core/json_file.h"
#include "plugin/core/service_settings.h"
#include "plugin/library/content_tests.h"
#include "plugin/library/download_names.h"
#include "plugin/library/file_ref.h"
#include "plugin/library/library_paths.h"
#include "plugin/library/numbered_names.h"
#include "plugin/library/pack_paths.h"
#include "plugin/library/source_record.h"
#include "plugin/library/source_urls.h"
#include "plugin/library/zip_reader.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The file type nibble of a Unix mode, which zip keeps in the upper 16 bits of the external
// attributes: 0xA1FF0000 >> 28 is 0xA.
constexpr std::uint32_t kSymlinkFileType = 0xA;

// Files that macOS and Windows leave behind; they are dropped without a "skipped" record. `parts`
// must not be empty, which a successful splitZipEntryPath ensures.
bool isJunk(const std::vector<std::string>& parts) {
    if (lowerAscii(parts.front()) == "__macosx") return true;
    const std::string last = lowerAscii(parts.back());
    return last == ".ds_store" || last == "thumbs.db" || last == "desktop.ini" || last.rfind("._", 0) == 0;
}

// Everything a running import keeps besides its result.
struct ImportState {
    RunningImport run;
    ImportLimits limits;
    bool isZip = false;
    ZipReader zip;
    std::vector<ImportEntry> entries;
    fs::path folders[2];  // pack folders of captures and IRs
    // Indexed by LibraryKind like `folders`; also true when the file was already there, so that
    // importing a pack again still succeeds.
    bool received[2] = {false, false};
    int existing = 0;
    // Records for the source record, of files already present as well as new ones.
    json files = json::array();
};

// The zip steps: entries collected, or the failure text.
std::string collectZipEntries(ImportState& state, const fs::path& file, std::uint64_t size) {
    const ImportLimits& limits = state.limits;
    if (size > limits.maxZipBytes) return "the zip is too large";
    if (!state.zip.openFile(file)) return "not a valid zip file";
    const std::uint64_t count = state.zip.entryCount();
    // Checked before the loop, which bounds the work and lets the index fit the 32-bit zipIndex.
    if (count > limits.maxZipEntries) return "the zip has too many entries (" + std::to_string(count) + ")";

    std::string firstUnsafe;
    bool unsafe = false;
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        ZipEntryInfo info;
        if (!state.zip.entryInfo(i, info)) return "the zip is damaged";
        std::vector<std::string> parts;
        if (!splitZipEntryPath(info.name, parts)) {
            // One unsafe path refuses the whole zip, but the loop goes on; the first such name is
            // kept for the message.
            if (!unsafe) firstUnsafe = repairUtf8(info.name);
            unsafe = true;
            continue;
        }
        // Comes after the path check, so a folder entry with an unsafe path refuses the zip too.
        if (info.folder || isJunk(parts)) continue;
        const std::string from = repairUtf8(info.name);
        if ((info.externalAttributes >> 28) == kSymlinkFileType) {
            addSkipped(state.run, from, "a symbolic link");
            continue;
        }
        if (info.encrypted) {
            addSkipped(state.run, from, "encrypted");
            continue;
        }
        if (!info.methodSupported) {
            addSkipped(state.run, from, "unsupported compression");
            continue;
        }
        const std::string extension = lowerExtensionOf(parts.back());
        // Text is the starting assumption: what is neither .nam nor .wav must pass
        // isLicenceSidecar below or it is skipped.
        int kind = kImportText;
        std::uint64_t limit = limits.maxTextBytes;
        if (extension == ".nam" || extension == ".wav") {
            kind = extension == ".nam" ? kImportCapture : kImportIr;
            limit = limits.maxFileBytes;
        } else if (!isLicenceSidecar(parts.back())) {
            const bool archive = extension == ".zip" || extension == ".rar" || extension == ".7z";
            addSkipped(state.run, from, archive ? "an archive inside the zip (not unpacked)" : "not a .nam / .wav file");
            continue;
        }
        if (info.size > limit) {
            addSkipped(state.run, from, "too large");
            continue;
        }
        ImportEntry entry;
        entry.kind = kind;
        entry.zipIndex = static_cast<std::uint32_t>(i);
        entry.from = from;
        // Cleaning part by part keeps the folder structure, since sanitizeFileName would turn a
        // '/' into '_'.
        for (const auto& part : parts) entry.parts.push_back(sanitizeFileName(part, "_"));
        state.entries.push_back(std::move(entry));
        // Adds declared sizes of accepted entries only, so skipped ones do not count towards the
        // unpacked limit.
        total += info.size;
    }
    if (unsafe) {
        // Nothing gets imported, so the reasons collected for single entries would only distract
        // from the error.
        state.run.result["skipped"] = json::array();
        return "the zip has unsafe paths (" + truncateUtf8(firstUnsafe, 80) + "): nothing was imported";
    }
    if (total > limits.maxUnpackedBytes)
        return "the zip unpacks to more than " + std::to_string(limits.maxUnpackedBytes / 1048576) + " MB";

    // Drops a top folder shared by all accepted entries, as the pack folder takes its place:
    // "Pack/a.nam" and "pack/ir/b.wav" become "a.nam" and "ir/b.wav". A single "readme.txt" at the
    // top level prevents this. Asking for two parts keeps the file name itself, which later steps
    // read with parts.back().
    bool commonTop = !state.entries.empty();
    for (const auto& entry : state.entries)
        commonTop = commonTop && entry.parts.size() >= 2 &&
                    lowerAscii(entry.parts.front()) == lowerAscii(state.entries.front().parts.front());
    if (commonTop)
        for (auto& entry : state.entries) entry.parts.erase(entry.parts.begin());

    // Licence texts alone are not worth a pack; one capture or IR is enough to go on.
    for (const auto& entry : state.entries)
        if (entry.kind != kImportText) return {};
    return "no .nam or .wav files in the zip";
}

// Fills the entry's bytes from the zip; a single file's are already there.
bool loadEntry(ImportState& state, ImportEntry& entry) {
    if (!state.isZip) return true;
    if (state.zip.extract(entry.zipIndex, entry.bytes)) return true;
    // The skip is recorded here, so callers simply move on to the next entry.
    addSkipped(state.run, entry.from, "could not be unpacked (damaged?)");
    return false;
}

// Captures and IRs; the failure text of a single file, else empty.
std::string writeModels(ImportState& state) {
    for (auto& entry : state.entries) {
        // Texts wait for writeTexts, because which libraries they belong to is known only after
        // this loop.
        if (entry.kind == kImportText) continue;
        if (!loadEntry(state, entry)) continue;
        const bool capture = entry.kind == kImportCapture;
        if (capture ? !looksLikeNamModel(entry.bytes) : !looksLikeWav(entry.bytes)) {
            const char* reason = capture ? "not a NAM model" : "not a WAV file";
            // A single file has nothing else to import, so its reason becomes the error of the
            // whole import; in a zip the other entries still get their chance.
            if (!state.isZip) return reason;
            addSkipped(state.run, entry.from, reason);
            // Swapping with an empty temporary gives the memory back, which clear() need not do;
            // otherwise the unpacked files of a large zip would pile up.
            std::string().swap(entry.bytes);
            continue;
        }
        const LibraryKind kind = capture ? kLibraryCaptures : kLibraryIrs;
        std::string rel;
        bool already = false;
        if (writeImportedFile(state.run, rel, kind, state.folders[kind], entry, already)) {
            state.received[kind] = true;
            // Files already present are counted, not listed under "captures" or "irs", which name
            // what this import added.
            if (already)
                ++state.existing;
            else
                state.run.result[capture ? "captures" : "irs"].push_back(rel);
            // Must run before the bytes are released below, since size and hash are taken from
            // them.
            state.files.push_back(sourceFileRecord(capture ? "capture" : "ir", rel, entry.parts.back(), entry.from,
                                                   entry.bytes.size(),
                                                   contentHash(entry.bytes.data(), entry.bytes.size()), already));
        }
        std::string().swap(entry.bytes);
    }
    return {};
}

void writeTexts(ImportState& state) {
    for (auto& entry : state.entries) {
        if (entry.kind != kImportText) continue;
        if (!loadEntry(state, entry)) continue;
        // A zero byte marks binary data. UTF-16 text is turned away as well, because its ASCII
        // letters carry zero bytes.
        if (entry.bytes.find('\0') != std::string::npos) {
            addSkipped(state.run, entry.from, "not a text file");
            std::string().swap(entry.bytes);
            continue;
        }
        // A text goes to each library that received a model, so a pack with captures and IRs gets
        // it twice, once beside either kind.
        for (const LibraryKind kind : {kLibraryCaptures, kLibraryIrs}) {
            if (!state.received[kind]) continue;
            std::string rel;
            bool already = false;
            if (!writeImportedFile(state.run, rel, kind, state.folders[kind], entry, already)) continue;
            const std::string library = libraryKindKey(kind);
            // The folder name in front tells the two copies apart, as their relative paths can be
            // equal.
            if (!already) state.run.result["licences"].push_back(std::string(libraryKindFolderName(kind)) + "/" + rel);
            state.files.push_back(
                licenceFileRecord(library, rel, entry.parts.back(), entry.from, entry.bytes.size(), already));
        }
        std::string().swap(entry.bytes);
    }
}

void writeSourceRecords(ImportState& state, const DownloadSource& source) {
    const json& result = state.run.result;
    // With nothing newly written there is no new record either; importing the same file again
    // would otherwise add another numbered one each time.
    if (result["captures"].empty() && result["irs"].empty() && result["licences"].empty()) return;
    // Built once, so both libraries get the same text, listing the files of both.
    const std::string text = jsonFileText(sourceRecordJson(source, state.files, buildServiceSettings()));
    const std::string recordName = source.downloadName + std::string(kSourceRecordSuffix);
    for (const LibraryKind kind : {kLibraryCaptures, kLibraryIrs}) {
        if (!state.received[kind]) continue;
        fs::path target = importTargetPath(state.folders[kind], {recordName}, kSourceRecordSuffix);
        // A record that cannot be placed or written is left out silently; the models are already
        // stored and the import still counts as a success.
        if (target.empty()) continue;
        target = uniqueImportPath(target, kSourceRecordSuffix);
        if (target.empty() || !writeFileViaPart(target, text, kSourceRecordSuffix)) continue;
        // The path is worked out after the write, because writeFileViaPart may have moved `target`
        // to another free name.
        state.run.result["sidecars"].push_back(std::string(libraryKindFolderName(kind)) + "/" +
                                               libraryRelativePath(kind, target));
    }
}

}  // namespace

json importDownloadedFile(const fs::path& file, const DownloadSource& source, const ImportLimits& limits) {
    DownloadSource record = source;
    record.pageUrl = cleanSourceUrl(record.pageUrl);
    record.downloadUrl = cleanSourceUrl(record.downloadUrl);
    // The offered name decides the type and the pack's file names; the name on disk serves only
    // when none was offered, so a download may lie under a temporary name.
    const std::string offered = record.downloadName.empty() ? repairUtf8(file.filename().native()) : record.downloadName;
    const std::string name = sanitizeFileName(lastPathPart(offered), "download");
    record.downloadName = name;
    const std::string extension = lowerExtensionOf(name);

    ImportState state;
    state.limits = limits;
    state.isZip = extension == ".zip";
    // Every list exists from the start: the steps append to them, and a failed import returns the
    // same keys as a successful one.
    state.run.result = {{"ok", false},           {"name", name},         {"how", record.how},
                        {"pack", ""},            {"kind", "captures"},   {"folder", ""},
                        {"captures", json::array()}, {"irs", json::array()}, {"licences", json::array()},
                        {"existing", 0},         {"skipped", json::array()}, {"sidecars", json::array()}};
    if (extension != ".nam" && extension != ".wav" && !state.isZip)
        return importResult(state.run, "not a .nam, .wav or .zip file");

    const fs::path captures = libraryKindFolder(kLibraryCaptures);
    const fs::path irs = libraryKindFolder(kLibraryIrs);
    if (captures.empty() || irs.empty()) return importResult(state.run, "no library folder (Documents not found)");

    // Fitted against both kind folders, because captures and IRs of one download share the pack
    // name.
    const std::string pack =
        fitPackFolderName(sanitizeFileName(packFolderFromUrl(record, state.isZip), "Downloads"), captures, irs);
    state.run.result["pack"] = pack;
    state.run.result["folder"] = "Tone3000/" + pack;
    state.folders[kLibraryCaptures] = captures / "Tone3000" / pathFromUtf8(pack);
    state.folders[kLibraryIrs] = irs / "Tone3000" / pathFromUtf8(pack);

    std::error_code ec;
    const std::uint64_t size = fs::file_size(file, ec);
    if (ec) return importResult(state.run, "the file could not be read");

    if (state.isZip) {
        if (const std::string failure = collectZipEntries(state, file, size); !failure.empty())
            return importResult(state.run, failure);
    } else {
        ImportEntry entry;
        entry.kind = extension == ".nam" ? kImportCapture : kImportIr;
        entry.parts = {name};
        entry.from = name;
        if (size > limits.maxFileBytes) return importResult(state.run, "the file is too large");
        // The limit is passed again because the file may have grown since its size was taken.
        if (!readFileBounded(file, entry.bytes, limits.maxFileBytes))
            return importResult(state.run, "the file could not be read");
        state.entries.push_back(std::move(entry));
    }

    // Only a single file can fail here; for a zip the text is always empty and `received` tells
    // whether anything was usable.
    if (const std::string failure = writeModels(state); !failure.empty()) return importResult(state.run, failure);
    state.run.result["existing"] = state.existing;
    if (!state.received[kLibraryCaptures] && !state.received[kLibraryIrs])
        return importResult(state.run,
                            state.isZip ? "none of its .nam / .wav files could be used" : "the file could not be written");
    writeTexts(state);

    state.run.result["ok"] = true;
    // A pack holding both kinds is reported as captures.
    state.run.result["kind"] = state.received[kLibraryCaptures] ? "captures" : "irs";
    writeSourceRecords(state, record);
    // Comes last because importSummary reads the keys filled in above.
    state.run.result["summary"] = importSummary(state.run.result);
    state.zip.close();
    return state.run.result;
}

}  // namespace OlvarenVesh
