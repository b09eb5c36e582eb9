// Selector resolution, blending and its inverse over a built pack index.

#include <algorithm>
#include <cmath>

#include "plugin/cab/packs/cab_pack_index.h"
#include "plugin/cab/packs/cab_text.h"

namespace vesh::dsp {

namespace {

// A NaN counts as 0, because std::clamp would pass it through and it would end up in the offset or
// distance.
double limitedFraction(float value) {
    const double f = static_cast<double>(value);
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

}  // namespace

// Linear scan for an exact triple. The result is an index into entries, or -1, which resolve uses
// to try its next choice.
int32_t CabPackIndex::findEntry(int32_t position, int32_t mic, int32_t preamp) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (e.position == position && e.mic == mic && e.preamp == preamp) return static_cast<int32_t>(i);
    }
    return -1;
}

// Position, mic and preamp become an entry first, since offset and distance are fractions of that
// entry's own range. The position is never replaced. A position without entries gives an invalid
// selection with fallback set.
CabSelection CabPackIndex::resolve(const CabSelectorValues& values) const {
    CabSelection s;
    if (entries.empty()) return s;
    const int32_t p = selectorIndex(values[0], static_cast<int32_t>(positions.size()));
    int32_t m = selectorIndex(values[1], static_cast<int32_t>(micTokens.size()));

    auto firstAt = [this](int32_t position, int32_t mic) -> int32_t {
        // Entries are sorted, so the first hit has the lowest mic / preamp.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].position == position && (mic < 0 || entries[i].mic == mic)) return static_cast<int32_t>(i);
        return -1;
    };
    // The mic is settled before the preamp, so a missing mic gives way to the lowest mic index
    // captured at this position, and the preamp is then looked up for that mic.
    if (firstAt(p, m) < 0) {
        s.fallback = true;
        if (const int32_t any = firstAt(p, -1); any >= 0) m = entries[static_cast<size_t>(any)].mic;
    }

    const int32_t r = selectorIndex(values[4], static_cast<int32_t>(preamps.size()));
    int32_t e = findEntry(p, m, r);
    if (e < 0) {
        s.fallback = true;
        // "Clean Drive" falls back to "Drive" where only that was captured.
        const std::string& text = preamps[static_cast<size_t>(r)];
        if (const size_t space = text.find(' '); space != std::string::npos)
            if (const int32_t rest = indexOfExact(preamps, text.substr(space + 1)); rest >= 0)
                e = findEntry(p, m, rest);
    }
    // Last resort: the lowest preamp index captured for this position and mic.
    if (e < 0) e = firstAt(p, m);
    if (e < 0) return s;

    const CabGridEntry& entry = entries[static_cast<size_t>(e)];
    s.valid = true;
    s.entry = e;
    s.position = p;
    s.mic = m;
    s.preamp = entry.preamp;
    // With offsets from 0.5 to 2.5 a value of 0.25 gives 1.0. The range spans all rows of the
    // entry, so a single row may not reach this offset; bracketSorted then holds it at that row's
    // nearest end.
    s.offset = entry.offsetLow + (entry.offsetHigh - entry.offsetLow) * limitedFraction(values[2]);
    const double first = entry.rows.front().distance;
    const double last = entry.rows.back().distance;
    s.distance = first + (last - first) * limitedFraction(values[3]);
    return s;
}

// A path already in the blend gains weight instead of a second item, so each file appears once.
// Zero, negative and NaN weights add nothing.
void CabPackIndex::addFileWeight(std::vector<CabBlendFile>& blend, const std::string& path, double weight) {
    if (!(weight > 0)) return;
    for (auto& file : blend) {
        if (file.path == path) {
            file.weight += weight;
            return;
        }
    }
    blend.push_back({path, weight});
}

// Splits the row's weight between the two files around the offset. Offsets 0, 1, 2 with offset
// 1.25 and weight 0.5 give j = 1 and u = 0.25, so files[1] gets 0.375 and files[2] gets 0.125.
void CabPackIndex::addRowWeights(const CabDistanceRow& row, double offset, double weight,
                                 std::vector<CabBlendFile>& blend) {
    if (!(weight > 0)) return;
    auto [j, u] = bracketSorted(row.offsets, offset);
    u = snapWeight(u);
    addFileWeight(blend, row.files[static_cast<size_t>(j)], (1 - u) * weight);
    // A row with one offset has no file j + 1; u is 0 there and the line above gave that file the
    // full weight.
    if (row.offsets.size() > 1) addFileWeight(blend, row.files[static_cast<size_t>(j) + 1], u * weight);
}

std::vector<CabBlendFile> CabPackIndex::blendFor(const CabSelection& selection) const {
    std::vector<CabBlendFile> blend;
    if (!selection.valid || selection.entry < 0 || static_cast<size_t>(selection.entry) >= entries.size()) return blend;
    const CabGridEntry& entry = entries[static_cast<size_t>(selection.entry)];
    std::vector<double> distances;
    for (const auto& row : entry.rows) distances.push_back(row.distance);
    // Distances 1 and 3 with a selected distance of 1.5 give t = 0.25: the nearer row gets 0.75
    // and the farther one 0.25.
    auto [i, t] = bracketSorted(distances, selection.distance);
    t = snapWeight(t);
    addRowWeights(entry.rows[static_cast<size_t>(i)], selection.offset, 1 - t, blend);
    if (entry.rows.size() > 1) addRowWeights(entry.rows[static_cast<size_t>(i) + 1], selection.offset, t, blend);
    return blend;
}

// The inverse of resolve: the three indices become step values, the inches become fractions of
// this entry's ranges. Inches outside a range are limited to its ends, so they don't survive a
// round trip. On false, values is untouched.
bool CabPackIndex::knobsFor(int32_t e, double offset, double distance, CabSelectorValues& values) const {
    if (e < 0 || static_cast<size_t>(e) >= entries.size()) return false;
    const CabGridEntry& entry = entries[static_cast<size_t>(e)];
    values[0] = static_cast<float>(selectorValue(entry.position, static_cast<int32_t>(positions.size())));
    values[1] = static_cast<float>(selectorValue(entry.mic, static_cast<int32_t>(micTokens.size())));
    values[4] = static_cast<float>(selectorValue(entry.preamp, static_cast<int32_t>(preamps.size())));
    values[2] = static_cast<float>(unitFraction(offset, entry.offsetLow, entry.offsetHigh));
    values[3] = static_cast<float>(unitFraction(distance, entry.rows.front().distance, entry.rows.back().distance));
    return true;
}

}  // namespace vesh::dsp
