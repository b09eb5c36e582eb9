/*
 * Loads the file pack behind a cabinet code once and decides whether a code can play.
 * loadedCabPack finds the catalogue entry, then buildPack fills the current and the legacy index
 * from the pack's folder and derives the summary and the legacy lists from them. Each index is
 * guarded on its own, so when one fails it is left empty and the other stays usable. A non-null
 * pack may therefore hold no entries, which is why cabSourceAvailable also asks for lines.
 */
#include "plugin/cab/packs/cab_pack_cache.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "plugin/cab/packs/cab_catalogue.h"
#include "plugin/core/data_folders.h"

namespace vesh::dsp {

namespace {

CabPackSummary summaryOf(const CabPackIndex& index) {
    CabPackSummary summary;
    summary.hasLines = !index.entries.empty();
    summary.fileCount = index.fileCount;
    summary.positions = index.positions;
    summary.mics = index.micNames;
    summary.preamps = index.preamps;
    for (const auto& entry : index.entries) {
        CabPackLine line;
        line.position = entry.position;
        line.mic = entry.mic;
        line.preamp = entry.preamp;
        // The set merges offsets that several rows share: rows with 0, 2 and 0, 4 give 0, 2, 4.
        std::set<double> offsets;
        for (const auto& row : entry.rows) {
            offsets.insert(row.offsets.begin(), row.offsets.end());
            line.distances.push_back(row.distance);
        }
        line.offsets.assign(offsets.begin(), offsets.end());
        summary.lines.push_back(std::move(line));
    }
    return summary;
}

LegacyCabGrid gridOf(const LegacyCabIndex& legacy) {
    LegacyCabGrid grid;
    grid.hasEntries = !legacy.entries.empty();
    grid.positions.assign(legacy.positions.begin(), legacy.positions.end());
    grid.distances.assign(legacy.distances.begin(), legacy.distances.end());
    grid.sideways.assign(legacy.sideways.begin(), legacy.sideways.end());
    // Many entries can share a preamp, and the set keeps each name once in ascending order. Old
    // selector values count positions in this list, so its order decides which preamp they mean.
    std::set<std::string> preamps;
    for (const auto& [key, path] : legacy.entries) preamps.insert(key.preamp);
    grid.preamps.assign(preamps.begin(), preamps.end());
    return grid;
}

std::unique_ptr<CabPack> buildPack(const CabPackInfo& info, const std::vector<CabMicInfo>& rootMics) {
    auto pack = std::make_unique<CabPack>();
    try {
        indexCabPack(pack->index, info.folder, info.manifest, rootMics);
    } catch (...) {
        // An exception can leave the index partly filled, so it is replaced as a whole.
        pack->index = CabPackIndex{};
    }
    try {
        std::string error;
        // A negative result is treated like an exception: the legacy index is emptied and the
        // error text is dropped.
        if (matchLegacyWavName(pack->legacy, OlvarenVesh::pathToUtf8(info.folder), error) < 0)
            pack->legacy = LegacyCabIndex{};
    } catch (...) {
        pack->legacy = LegacyCabIndex{};
    }
    // Both derived parts are copies, so they are taken only after the indexes have reached their
    // final state.
    pack->summary = summaryOf(pack->index);
    pack->legacyGrid = gridOf(pack->legacy);
    return pack;
}

}  // namespace

const CabPack* loadedCabPack(int32_t code) {
    const CabCatalogue& catalogue = defaultCabCatalogue();
    const CabPackInfo* info = catalogue.entryFor(code);
    if (!info || info->kind != kCabFilePack) return nullptr;

    // Keyed by the catalogue entry, not the code: catalogues live for the
    // process, one per IR folder, so a code of another folder never answers
    // with this folder's pack.
    static std::mutex mutex;
    static std::map<const CabPackInfo*, std::unique_ptr<CabPack>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = cache[info];
    // Building under the lock makes a second caller wait and get the same pack. A pack whose
    // indexing failed is stored as well, so it is not tried again.
    if (!slot) slot = buildPack(*info, catalogue.mics);
    return slot.get();
}

bool cabSourceAvailable(int32_t code) {
    const CabPackInfo* info = defaultCabCatalogue().entryFor(code);
    if (!info) return false;
    switch (info->kind) {
        case kCabAlwaysAvailable:
            return true;
        case kCabGenerated: {
            if (info->synthIndex == 0) return true;
            const std::string file = cabSynthFile(info->synthIndex);
            std::error_code ec;
            return !file.empty() && std::filesystem::is_regular_file(OlvarenVesh::irDir() / "synth" / file, ec);
        }
        case kCabFilePack: {
            // The first question about a pack may scan its folder here, because the answer comes
            // from the built index.
            const CabPack* pack = loadedCabPack(code);
            return pack && pack->summary.hasLines;
        }
        default:
            return false;
    }
}

}  // namespace vesh::dsp
