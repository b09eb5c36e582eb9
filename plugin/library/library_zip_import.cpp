/*
 * Unpacks a library ZIP into the library folders entry by entry, without replacing existing files.
 * The manifest is read first into a table keyed by lower-cased entry name. Each entry then gets a
 * destination from its own name and must pass the path, type, size and content checks before it is
 * written; a refused one is listed with its reason and the loop goes on. Favourites and tags are
 * gathered as records and merged in one transaction after the loop, so the library mutex is not
 * held while files are unpacked.
 */
#include <fstream>
#include <map>
#include <system_error>

#include "plugin/core/data_folders.h"
#include "plugin/core/json_limits.h"
#include "plugin/core/utf8_text.h"
#include "plugin/library/content_tests.h"
#include "plugin/library/download_names.h"
#include "plugin/library/file_ref.h"
#include "plugin/library/library_files.h"
#include "plugin/library/library_meta.h"
#include "plugin/library/library_zip.h"
#include "plugin/library/numbered_names.h"

namespace OlvarenVesh {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kReservedReason = "reserved for TONE3000 downloads";

// The download import owns these names: its staging folder, and the source
// records in pack folders, which the listing trusts as written by it. The
// folders in the letter case it makes them; the listing finds records by
// their lower-cased suffix.
bool isReservedDestination(LibraryKind kind, std::string_view rel) {
    // A plain prefix test, so rel must already have been through withoutDotElements.
    constexpr std::string_view kPacks = "Tone3000/";
    if (rel.substr(0, kPacks.size()) != kPacks) return false;
    const std::string_view inPacks = rel.substr(kPacks.size());
    // Without a further '/' substr takes the whole rest, so a file named ".incoming" is refused
    // like anything below that folder. Only captures are concerned.
    if (kind == kLibraryCaptures && inPacks.substr(0, inPacks.find('/')) == ".incoming") return true;
    // Records are read only directly inside a pack folder.
    const std::size_t slash = inPacks.find('/');
    // Exactly one '/' may follow the prefix: "Tone3000/pack/a.tone3000.json" goes on to the suffix
    // test, "Tone3000/pack/sub/a.tone3000.json" does not.
    if (slash == std::string_view::npos || inPacks.find('/', slash + 1) != std::string_view::npos) return false;
    const std::string name = lowerAscii(inPacks.substr(slash + 1));
    constexpr std::string_view kRecord = ".tone3000.json";
    // The strict size test also keeps compare's start position from wrapping below zero on short
    // names.
    return name.size() > kRecord.size() && name.compare(name.size() - kRecord.size(), kRecord.size(), kRecord) == 0;
}

// A manifest that is missing or cannot be used leaves the table empty, and the files are then
// imported without favourites or tags. If several rows name the same file, the last one read wins.
std::map<std::string, json> readManifest(const ZipReader& reader) {
    std::map<std::string, json> table;
    const std::uint64_t count = reader.entryCount();
    for (std::uint64_t i = 0; i < count; ++i) {
        ZipEntryInfo info;
        if (!reader.entryInfo(i, info) || info.name != kLibraryManifestName) continue;
        std::string text;
        if (!readZipEntry(reader, i, text)) continue;
        const json manifest = parseJsonLimited(text);
        if (!manifest.is_object()) continue;
        const auto items = manifest.find("items");
        if (items == manifest.end() || !items->is_array()) continue;
        for (const auto& item : *items) {
            if (!item.is_object()) continue;
            const auto file = item.find("file");
            if (file != item.end() && file->is_string()) table[lowerAscii(file->get<std::string>())] = item;
        }
    }
    return table;
}

// Writes the bytes at `destination`, a free name for `wanted`. The final name
// is taken only when still free, since the download import writes into the
// same folders: on a clash the next free numbered name is tried. Null on
// success, else the skip reason.
const char* writeWithoutReplacing(const fs::path& wanted, fs::path& destination, const std::string& bytes,
                                  bool isJson) {
    // Another process can take a name between the search for it and the write, so a clash leads to
    // another try, and the attempt count bounds the loop.
    for (int attempt = kFirstNumberedName; attempt <= kLastNumberedName; ++attempt) {
        // uniqueFileName supplies the destination after a clash, here and in the caller, so its
        // empty result is caught in this one place.
        if (destination.empty()) return "no free file name";
        switch (writeNewFile(destination, bytes.data(), bytes.size())) {
            case NewFileWrite::written: return nullptr;
            case NewFileWrite::failed: return "could not be written";
            case NewFileWrite::exists:
                if (isJson) return "a different file with this name exists";
                // Derived from the wanted name, not from the numbered one that just clashed.
                destination = uniqueFileName(wanted);
                break;
        }
    }
    return "could not be written";
}

}  // namespace

bool readZipEntry(const ZipReader& reader, std::uint64_t index, std::string& out) {
    ZipEntryInfo info;
    // The declared size is tested before extract fills memory.
    if (!reader.entryInfo(index, info) || info.size > kMaxImportEntryBytes) return false;
    return reader.extract(index, out);
}

json importLibraryZip(const fs::path& archive) {
    json result = {{"ok", false}, {"imported", json::array()}, {"skipped", json::array()}};
    try {
        // The archive is read entry by entry from the file, so memory holds
        // one unpacked entry at a time, not the archive.
        std::error_code ec;
        const bool regular = fs::is_regular_file(archive, ec);
        const std::uintmax_t size = regular ? fs::file_size(archive, ec) : 0;
        // The size limit is inclusive, and the temporary stream only tests that the file can be
        // opened for reading.
        if (!regular || ec || size > kMaxImportArchiveBytes || !std::ifstream(archive, std::ios::binary)) {
            result["error"] = "the zip could not be read";
            return result;
        }
        if (libraryKindFolder(kLibraryCaptures).empty()) {
            result["error"] = "no library folder (Documents not found)";
            return result;
        }
        ZipReader reader;
        if (!reader.openFile(archive)) {
            result["error"] = "not a zip file";
            return result;
        }
        const std::uint64_t count = reader.entryCount();
        if (count > kMaxImportEntries) {
            result["error"] = "too many files in the zip";
            return result;
        }
        const std::map<std::string, json> manifest = readManifest(reader);
        // The stem becomes a folder name in rel, which has to be valid UTF-8 for the JSON result
        // and the metadata.
        const std::string stem = repairUtf8(archive.stem().native());
        std::uint64_t total = 0;
        std::vector<ImportedMeta> records;

        for (std::uint64_t i = 0; i < count; ++i) {
            ZipEntryInfo info;
            if (!reader.entryInfo(i, info) || info.folder) continue;
            std::string name = info.name;
            // With one kind of separator, "Captures\a.nam" is sorted like "Captures/a.nam", and
            // the path checks see each folder as its own element.
            for (char& c : name)
                if (c == '\\') c = '/';
            if (name == kLibraryManifestName) continue;
            auto skip = [&](const char* reason) {
                result["skipped"].push_back({{"name", repairUtf8(name)}, {"reason", reason}});
            };
            if (!isSafeRelativePath(name)) {
                skip("unsafe path");
                continue;
            }
            if (!isValidUtf8(name)) {
                skip("file name is not UTF-8");
                continue;
            }
            const std::string extension = lowerExtensionOf(name);
            const bool isJson = extension == ".json";
            LibraryKind kind = kLibraryCaptures;
            std::string rel;
            if (name.rfind("Captures/", 0) == 0) {
                // 9 is the length of "Captures/": "Captures/Rock/a.nam" leaves "Rock/a.nam".
                rel = name.substr(9);
            } else if (name.rfind("IRs/", 0) == 0) {
                kind = kLibraryIrs;
                rel = name.substr(4);
            } else if (extension == ".nam" || extension == ".wav") {
                kind = extension == ".nam" ? kLibraryCaptures : kLibraryIrs;
                // Loose files are sorted by extension: "rock/a.nam" from "pack.zip" becomes
                // "Imported/pack/rock/a.nam" among the captures.
                rel = "Imported/" + stem + "/" + name;
            } else {
                skip("not a .nam / .wav file");
                continue;
            }
            // Tested again because rel is new text: "Captures//x.nam" passes as a name but leaves
            // "/x.nam", and the archive's stem may itself contain a ':'.
            if (rel.empty() || !isSafeRelativePath(rel)) {
                skip("unsafe path");
                continue;
            }
            // "./Tone3000/.incoming" is the staging folder too.
            rel = withoutDotElements(rel);
            if (rel.empty()) {
                skip("unsafe path");
                continue;
            }
            if (isReservedDestination(kind, rel)) {
                skip(kReservedReason);
                continue;
            }
            // JSON files may go into either kind folder, so they skip the extension test and get a
            // syntax check further down.
            if (!isJson && !hasKindExtension(kind, fs::path(rel))) {
                skip("wrong file type for its folder");
                continue;
            }
            // Subtracting from the limit avoids a sum that could overflow. With 2147483000 bytes
            // unpacked 648 are left, so an entry of 648 passes and one of 649 is skipped.
            if (info.size > kMaxImportEntryBytes || info.size > kMaxImportTotalBytes - total) {
                skip("too large");
                continue;
            }
            std::string bytes;
            if (!readZipEntry(reader, i, bytes)) {
                skip("could not be extracted");
                continue;
            }
            // Counted before the content tests, so entries refused by them use up the total as
            // well.
            total += bytes.size();
            if (isJson) {
                if (!json::accept(bytes)) {
                    skip("invalid JSON");
                    continue;
                }
            } else if (kind == kLibraryIrs ? !looksLikeWav(bytes) : !looksLikeNamText(bytes)) {
                skip(kind == kLibraryIrs ? "not a WAV file" : "not a NAM model");
                continue;
            }
            const auto found = manifest.find(lowerAscii(name));
            // A null meta marks a file without a manifest row; mergeImportedMeta passes it over.
            const json meta = found == manifest.end() ? json() : found->second;

            const fs::path wanted = libraryKindFolder(kind) / pathFromUtf8(rel);
            fs::path destination = wanted;
            std::error_code ec;
            if (fs::exists(wanted, ec)) {
                std::string existing;
                if (readFileLimited(wanted, existing, kMaxImportEntryBytes) && existing == bytes) {
                    skip("already in the library");
                    // The file is already there with the same bytes, but the archive's favourite
                    // and tags for it are still merged.
                    if (!isJson) records.push_back({meta, rel, kind});
                    continue;
                }
                // JSON files are never given a numbered name; a clash with different content is a
                // skip.
                if (isJson) {
                    skip("a different file with this name exists");
                    continue;
                }
                destination = uniqueFileName(wanted);
            }
            if (const char* failure = writeWithoutReplacing(wanted, destination, bytes, isJson)) {
                skip(failure);
                continue;
            }
            if (isJson) continue;
            // Taken from the destination, which may carry a number, so that the metadata is stored
            // under the file that was really written.
            const std::string writtenRel = libraryRelativePath(kind, destination);
            result["imported"].push_back({{"kind", libraryKindKey(kind)}, {"rel", writtenRel}});
            records.push_back({meta, writtenRel, kind});
        }
        reader.close();
        // Runs once, after the files exist; without records library.json is not touched.
        if (!records.empty())
            updateLibraryMeta([&records](json& document) { return mergeImportedMeta(document, records); });
        result["ok"] = true;
    } catch (...) {
        result["ok"] = false;
        // An error text that was already set is more exact and is kept.
        if (!result.contains("error")) result["error"] = "the zip could not be read";
    }
    return result;
}

}  // namespace OlvarenVesh
