/*
 * Builds the table of cabinet sources by joining a fixed built-in list with the pack folders found
 * on disk, and answers lookups by code. The built-ins go in first, so a folder whose manifest
 * claims one of their codes or names is turned away; a rejected folder leaves a text in warnings
 * and the scan goes on. The code index is filled only after the entries are sorted, since it
 * stores positions in the final list. cabCatalogue keeps the result per folder text, so packs
 * added to a folder later are not seen until the process restarts.
 */
#include "plugin/cab/packs/cab_catalogue.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "plugin/cab/packs/cab_text.h"
#include "plugin/core/data_folders.h"

namespace vesh::dsp {

namespace fs = std::filesystem;

namespace {

// Must stay one below the size of codeIndex: entryFor and the builder rely on this limit when they
// index that array.
constexpr int32_t kLastCode = 15;

struct BuiltInSource {
    int32_t code;
    const char* name;
    int32_t kind;
    int32_t synthIndex;
};

// Codes here must be unique and within 0..kLastCode, because these rows enter the catalogue
// without passing conflictWith.
constexpr BuiltInSource kBuiltInSources[] = {
    {5, "Classic: Generated", kCabGenerated, 0},
    {6, "Classic: Modern 4x12", kCabGenerated, 1},
    {7, "Classic: Vintage 2x12", kCabGenerated, 2},
    {8, "Classic: Small Combo", kCabGenerated, 3},
    {9, "User IR", kCabAlwaysAvailable, 0},
};

// Positions are the synthIndex values of the generated rows above, so both tables must change
// together: code 6 has index 1 and gets modern_4x12.wav.
constexpr const char* kSynthFiles[] = {"", "modern_4x12.wav", "vintage_2x12.wav", "small_combo.wav"};

std::string folderLabel(const fs::path& folder) {
    try {
        return OlvarenVesh::pathToUtf8(folder.filename());
    } catch (...) {
        return "?";
    }
}

std::vector<fs::path> packFolders(const fs::path& micPosition) {
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::directory_iterator it(micPosition, ec);
    if (ec) return folders;
    for (const fs::directory_iterator end; it != end;) {
        std::error_code statusError;
        if (it->is_directory(statusError)) folders.push_back(it->path());
        it.increment(ec);
        if (ec) break;
    }
    // Sorting decides which of two packs with the same code or name is listed: the first folder in
    // path order is accepted and then blocks the later one.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Why a valid manifest cannot be listed beside `accepted`; empty when it can.
std::string conflictWith(const std::vector<CabPackInfo>& accepted, const CabPackManifest& manifest) {
    // The cast turns negative codes into large values, so one comparison rejects both ends: -1
    // becomes 4294967295.
    if (static_cast<uint32_t>(manifest.code) > kLastCode)
        return "code " + std::to_string(manifest.code) + " is outside 0.." + std::to_string(kLastCode);
    for (const auto& entry : accepted) {
        if (entry.code == manifest.code)
            return "code " + std::to_string(manifest.code) + " is taken by '" + entry.name + "'";
        if (equalsIgnoringCase(entry.name, manifest.name)) return "name '" + manifest.name + "' is taken";
    }
    return {};
}

}  // namespace

const CabPackInfo* CabCatalogue::entryFor(int32_t code) const {
    if (static_cast<uint32_t>(code) > kLastCode) return nullptr;
    const int32_t at = codeIndex[static_cast<size_t>(code)];
    return at < 0 ? nullptr : &packs[static_cast<size_t>(at)];
}

std::string cabSynthFile(int32_t synthIndex) {
    if (synthIndex < 0 || synthIndex >= static_cast<int32_t>(std::size(kSynthFiles))) return {};
    return kSynthFiles[synthIndex];
}

CabCatalogue buildCabCatalogue(const fs::path& irFolder) {
    CabCatalogue catalogue;
    catalogue.codeIndex.fill(-1);
    for (const auto& source : kBuiltInSources) {
        CabPackInfo entry;
        entry.code = source.code;
        entry.name = source.name;
        entry.kind = source.kind;
        entry.synthIndex = source.synthIndex;
        catalogue.packs.push_back(std::move(entry));
    }

    const fs::path micPosition = irFolder / "mic_position";
    std::string micMessage;
    catalogue.mics = readMicList(micPosition / "mics.json", &micMessage);
    if (!micMessage.empty()) catalogue.warnings.push_back(micMessage);

    for (const fs::path& folder : packFolders(micPosition)) {
        const std::string label = folderLabel(folder);
        const fs::path packJson = folder / "pack.json";
        std::error_code ec;
        if (!fs::is_regular_file(packJson, ec)) {
            catalogue.warnings.push_back(label + ": no pack.json, not listed");
            continue;
        }
        CabPackManifest manifest = readPackManifest(packJson);
        std::string message = manifest.error;
        // Compares with the built-ins and the packs accepted so far, so it has to run before this
        // pack is added. A manifest that already has an error keeps that message.
        if (message.empty()) message = conflictWith(catalogue.packs, manifest);
        if (!message.empty()) {
            catalogue.warnings.push_back(label + ": " + message + ", not listed");
            continue;
        }
        CabPackInfo entry;
        entry.code = manifest.code;
        entry.name = manifest.name;
        entry.kind = kCabFilePack;
        entry.folder = folder;
        // The move comes last because the code and name are copied out of the manifest above.
        entry.manifest = std::move(manifest);
        catalogue.packs.push_back(std::move(entry));
    }

    std::stable_sort(catalogue.packs.begin(), catalogue.packs.end(),
                     [](const CabPackInfo& a, const CabPackInfo& b) { return a.code < b.code; });
    // Codes are unique and within 0..15 by now, so no slot is written twice and the index stays
    // inside the array. Codes without an entry keep the -1 from the fill.
    for (size_t i = 0; i < catalogue.packs.size(); ++i)
        catalogue.codeIndex[static_cast<size_t>(catalogue.packs[i].code)] = static_cast<int32_t>(i);
    return catalogue;
}

const CabCatalogue& cabCatalogue(const fs::path& irFolder) {
    // Owned for the process; a stored catalogue never changes, so callers
    // keep references without a lock.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CabCatalogue>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = cache[irFolder.native()];
    // The scan runs under the lock, so two first requests for one folder share a single catalogue.
    // If the build throws, the slot stays null and the next call tries again.
    if (!slot) slot = std::make_unique<CabCatalogue>(buildCabCatalogue(irFolder));
    return *slot;
}

const CabCatalogue& defaultCabCatalogue() { return cabCatalogue(OlvarenVesh::irDir()); }

}  // namespace vesh::dsp
