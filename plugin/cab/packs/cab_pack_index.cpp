/*
 * Scans a pack folder and arranges its files into grid entries, one for each combination of
 * position, microphone and preamp found, with rows by distance and files by offset. matchWavName
 * splits a file name into fields with the manifest's pattern. indexCabPack first gathers the
 * matching files in nested sorted maps, which settle duplicates, and then builds the name lists
 * and turns the text keys into positions in them. That order matters because the lists are
 * complete only after the last file has been read. Names that do not match are passed over without
 * a message.
 */
#include "plugin/cab/packs/cab_pack_index.h"

#include <algorithm>
#include <regex>
#include <set>
#include <system_error>
#include <tuple>

#include "plugin/cab/packs/cab_mics.h"
#include "plugin/cab/packs/cab_text.h"
#include "plugin/core/data_folders.h"

namespace vesh::dsp {

namespace fs = std::filesystem;

namespace {

// The file kept for one grid point; aliased records that its name used an alias preamp, so that a
// canonical name can replace it.
struct Cell {
    std::string path;
    bool aliased = false;
};

using CellKey = std::tuple<std::string, std::string, std::string>;  // position, mic token, preamp
using Cells = std::map<CellKey, std::map<double, std::map<double, Cell>>>;  // distance, offset

struct FolderFile {
    std::string name;
    std::string path;
};

// Regular files (following links) of a folder, sorted by name so that ties
// do not depend on the file system's order.
std::vector<FolderFile> regularFiles(const fs::path& folder) {
    std::vector<FolderFile> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return files;
    for (const fs::directory_iterator end; it != end;) {
        std::error_code statusError;
        if (it->is_regular_file(statusError)) {
            try {
                files.push_back({OlvarenVesh::pathToUtf8(it->path().filename()), OlvarenVesh::pathToUtf8(it->path())});
            } catch (...) {
                // A name that is not UTF-8 cannot be held as text.
            }
        }
        it.increment(ec);
        // An error during the listing ends it and keeps the files read so far.
        if (ec) break;
    }
    std::sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
    return files;
}

std::vector<std::string> distinct(std::set<std::string> values) { return {values.begin(), values.end()}; }

}  // namespace

// fields is written only when the whole name has been read; on a false result it keeps its former
// content.
bool CabPackIndex::matchWavName(const std::string& name, WavNameFields& fields) const {
    if (!manifest.error.empty() || manifest.fields.empty()) return false;
    try {
        std::smatch match;
        if (!std::regex_match(name, match, manifest.pattern)) return false;
        WavNameFields out;
        for (size_t i = 0; i < manifest.fields.size(); ++i) {
            const std::string& field = manifest.fields[i];
            // Group 0 is the whole match, so field i comes from group i + 1. A group that does not
            // exist or took no part in the match gives an empty text.
            const std::string text = i + 1 < match.size() && match[i + 1].matched ? match[i + 1].str() : std::string();
            if (field == "position")
                out.position = text;
            else if (field == "mic")
                out.mic = text;
            else if (field == "preamp")
                out.preamp = text;
            else if (field == "offset" || field == "distance") {
                // A name that fits the pattern is still refused when its offset or distance yields
                // no number, since the file could not be placed in the grid.
                if (!readLeadingNumber(text, field == "offset" ? out.offset : out.distance)) return false;
            } else
                out.other[field] = text;
        }
        fields = std::move(out);
        return true;
    } catch (...) {
        return false;
    }
}

// Takes one alias step only: the target is not looked up again, so chains of aliases are not
// followed.
std::string CabPackIndex::canonicalPreamp(const std::string& preamp) const {
    const auto it = manifest.preampAliases.find(preamp);
    return it == manifest.preampAliases.end() ? preamp : it->second;
}

int32_t indexCabPack(CabPackIndex& index, const fs::path& folder, const CabPackManifest& manifest,
                     const std::vector<CabMicInfo>& rootMics) {
    index = CabPackIndex{};
    // The manifest has to be stored before the loop, because matchWavName and canonicalPreamp read
    // it from the index.
    index.manifest = manifest;
    if (!manifest.error.empty()) return 0;

    const std::vector<CabMicInfo> merged = mergeCabMicLists(rootMics, manifest.mics);
    std::vector<std::string> seenTokens;
    Cells cells;
    for (const FolderFile& file : regularFiles(folder)) {
        WavNameFields fields;
        if (!index.matchWavName(file.name, fields)) continue;

        // Spellings that differ only in case become one token: the listed spelling if there is
        // one, otherwise the first one seen. Without this step, files with AB and ab would land in
        // separate cells, as the map keys are compared exactly.
        std::string token = fields.mic;
        if (const int32_t listed = findMicByToken(merged, token); listed >= 0)
            token = merged[static_cast<size_t>(listed)].token;
        else if (const int32_t seen = indexIgnoringCase(seenTokens, token); seen >= 0)
            token = seenTokens[static_cast<size_t>(seen)];
        if (indexOfExact(seenTokens, token) < 0) seenTokens.push_back(token);

        const std::string preamp = index.canonicalPreamp(fields.preamp);
        const bool aliased = preamp != fields.preamp;
        // A canonically named file always wins over an aliased one.
        Cell& cell = cells[{fields.position, token, preamp}][fields.distance][fields.offset];
        // Among several aliased files for one cell the first by name stays, while among several
        // canonical ones the last by name does.
        if (cell.path.empty() || !aliased) cell = {file.path, aliased};
    }

    std::set<std::string> positions, preamps;
    for (const auto& [key, rows] : cells) {
        positions.insert(std::get<0>(key));
        preamps.insert(std::get<2>(key));
    }
    index.positions = distinct(positions);
    index.preamps = distinct(preamps);
    CabMicTable mics = buildCabMicTable(seenTokens, merged);
    index.micTokens = std::move(mics.tokens);
    index.micNames = std::move(mics.names);
    index.micFormerTokens = std::move(mics.formerTokens);
    index.micTypes = std::move(mics.types);

    for (const auto& [key, rows] : cells) {
        CabGridEntry entry;
        entry.position = indexOfExact(index.positions, std::get<0>(key));
        entry.mic = indexIgnoringCase(index.micTokens, std::get<1>(key));
        entry.preamp = indexOfExact(index.preamps, std::get<2>(key));
        // Starting from these extremes lets the first row set both bounds. The map yields offsets
        // in ascending order and no row is empty, so front and back are the row's limits: rows
        // 0..3 and 1..5 give 0 and 5.
        entry.offsetLow = 1e300;
        entry.offsetHigh = -1e300;
        for (const auto& [distance, offsets] : rows) {
            CabDistanceRow row;
            row.distance = distance;
            for (const auto& [offset, cell] : offsets) {
                row.offsets.push_back(offset);
                row.files.push_back(cell.path);
                // Counts the files that kept a cell; a file displaced by a duplicate is not
                // included.
                ++index.fileCount;
            }
            entry.offsetLow = std::min(entry.offsetLow, row.offsets.front());
            entry.offsetHigh = std::max(entry.offsetHigh, row.offsets.back());
            entry.rows.push_back(std::move(row));
        }
        index.entries.push_back(std::move(entry));
    }
    // The map ordered the entries by token text, but the microphone table puts listed microphones
    // in list order, so the entries are sorted again by index.
    std::sort(index.entries.begin(), index.entries.end(), [](const CabGridEntry& a, const CabGridEntry& b) {
        return std::tie(a.position, a.mic, a.preamp) < std::tie(b.position, b.mic, b.preamp);
    });
    return index.fileCount;
}

}  // namespace vesh::dsp
