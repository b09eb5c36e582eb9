/*
 * Builds a lookup from file names of a fixed eight-part form to paths, keyed by a text, two
 * numbers and a preamp. matchLegacyWavName lists the folder, parses each name and fills the
 * entries together with the sets of values seen. The lookups then read that index: the nearest
 * functions move a number to one that occurs, and pathFor and preampsAt search the entries.
 */
#include "plugin/cab/packs/legacy_cab_index.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <system_error>

#include "plugin/cab/packs/cab_text.h"
#include "plugin/core/data_folders.h"

namespace vesh::dsp {

namespace fs = std::filesystem;

namespace {

// Numbers this close count as equal, so small rounding differences don't separate keys.
constexpr double kSameNumber = 1e-6;

// Preamps that older packs named one way and the index also files another.
const std::map<std::string, std::string>& legacyPreampAliases() {
    static const std::map<std::string, std::string> aliases = {{"CL7603", "7603"}};
    return aliases;
}

// An empty set returns x itself. On a tie the lower member stays, because the set ascends and only
// a smaller difference replaces the best: 1 and 2 with x = 1.5 give 1.
double nearestOf(const std::set<double>& members, double x) {
    double best = x;
    double bestDifference = INFINITY;
    for (double m : members) {
        const double difference = std::abs(m - x);
        if (difference < bestDifference) {
            best = m;
            bestDifference = difference;
        }
    }
    return best;
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

// Numbers within the tolerance don't decide the order; the comparison moves on to the next field.
bool legacyKeyLess(const LegacyCabKey& a, const LegacyCabKey& b) {
    if (a.text != b.text) return a.text < b.text;
    if (std::abs(a.distance - b.distance) > kSameNumber) return a.distance < b.distance;
    if (std::abs(a.sideways - b.sideways) > kSameNumber) return a.sideways < b.sideways;
    return a.preamp < b.preamp;
}

// Empty when there is no such entry. Numbers from nearestDistance and nearestSideways each occur
// in some file, but not necessarily together, so the result can still be empty.
std::string LegacyCabIndex::pathFor(const std::string& text, double distance, double sideways,
                                    const std::string& preamp) const {
    const auto it = entries.find(LegacyCabKey{text, distance, sideways, preamp});
    return it == entries.end() ? std::string() : it->second;
}

// Alias names are entries of their own, so they are listed too.
std::vector<std::string> LegacyCabIndex::preampsAt(const std::string& text, double distance, double sideways) const {
    std::vector<std::string> preamps;
    for (const auto& [key, path] : entries)
        if (key.text == text && std::abs(key.distance - distance) < kSameNumber &&
            std::abs(key.sideways - sideways) < kSameNumber)
            preamps.push_back(key.preamp);
    return preamps;
}

double LegacyCabIndex::nearestDistance(double x) const { return nearestOf(distances, x); }
double LegacyCabIndex::nearestSideways(double x) const { return nearestOf(sideways, x); }

// Returns the name of everything that isn't a directory, whatever its extension; the pattern in
// matchLegacyWavName does the filtering.
std::vector<std::string> listWavFiles(const std::string& folder) {
    std::vector<std::string> names;
    try {
        std::error_code ec;
        fs::directory_iterator it(OlvarenVesh::pathFromUtf8(folder), ec);
        if (ec) return names;
        for (const fs::directory_iterator end; it != end;) {
            std::error_code statusError;
            if (!it->is_directory(statusError)) {
                try {
                    names.push_back(OlvarenVesh::pathToUtf8(it->path().filename()));
                } catch (...) {
                    // Not UTF-8: cannot be held as text.
                }
            }
            // An error here ends the listing but keeps the names collected so far, while an
            // exception discards them all.
            it.increment(ec);
            if (ec) break;
        }
    } catch (...) {
        names.clear();
    }
    // Directory order is unspecified. Sorting fixes which file wins when two names give the same
    // key.
    std::sort(names.begin(), names.end());
    return names;
}

int32_t matchLegacyWavName(LegacyCabIndex& index, const std::string& folder, std::string& error) {
    index = LegacyCabIndex{};
    // "a b c d e 1.5in 0.25in Clean Drive.wav" gives text "b", distance 1.5, sideways 0.25 and
    // preamp "Clean Drive". Names that don't fit are skipped.
    static const std::regex pattern(R"(^(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+([\d.]+)in\s+([\d.]+)in\s+(.+)\.wav$)",
                                    std::regex::ECMAScript | std::regex::icase);
    try {
        for (const std::string& name : listWavFiles(folder)) {
            std::smatch match;
            if (!std::regex_match(name, match, pattern)) continue;
            LegacyCabKey key{match[2].str(), 0, 0, match[8].str()};
            // The pattern also accepts a lone "." as a number. One such name empties the whole
            // index and returns -1.
            if (!readLeadingNumber(match[6].str(), key.distance) || !readLeadingNumber(match[7].str(), key.sideways)) {
                index = LegacyCabIndex{};
                error = name + ": a legacy number cannot be read";
                return -1;
            }
            const std::string path = joined(folder, name);
            // Assignment lets the later name win, and also replaces an alias entry made earlier.
            index.entries[key] = path;
            index.positions.insert(key.text);
            index.distances.insert(key.distance);
            index.sideways.insert(key.sideways);
            if (const auto alias = legacyPreampAliases().find(key.preamp); alias != legacyPreampAliases().end()) {
                key.preamp = alias->second;
                // emplace keeps an existing entry, so a file that really carries the alias name
                // wins over the alias in either order.
                index.entries.emplace(key, path);
            }
        }
    } catch (const std::exception& e) {
        index = LegacyCabIndex{};
        error = std::string("legacy index: ") + e.what();
        return -1;
    }
    // Counts entries, not files: an alias can add one, and files with equal keys share one. A
    // folder that cannot be opened gives 0 without an error.
    return static_cast<int32_t>(index.entries.size());
}

}  // namespace vesh::dsp
