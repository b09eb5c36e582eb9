/*
 * Converts an old four-value cabinet selection into current selector values by way of a file name.
 * resolveLegacySelection turns the four values into a position, distance, sideways offset and
 * preamp, moving to a neighbour when nothing was captured there. migrateCabSelection reads the
 * name of that file with the pack's own pattern, finds its grid entry and asks for the values that
 * select it. It then resolves those values again and succeeds only if they lead back to the same
 * file name.
 */
#include "plugin/cab/packs/cab_legacy_migration.h"

#include <algorithm>
#include <cmath>

#include "plugin/cab/packs/cab_text.h"

namespace vesh::dsp {

namespace {

// Stored values limited to 0..1; a NaN would match every legacy key, as
// the key order treats numbers it cannot order as equal.
double unitValue(float v) { return std::isnan(v) ? 0.0 : static_cast<double>(std::clamp(v, 0.0f, 1.0f)); }

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

LegacyCabSelection resolveLegacySelection(const CabPack& pack, const LegacyCabValues& values) {
    LegacyCabSelection l;
    const LegacyCabGrid& grid = pack.legacyGrid;
    const LegacyCabIndex& legacy = pack.legacy;
    if (!grid.hasEntries) return l;

    const int32_t p = selectorIndexOrNone(values[0], static_cast<int32_t>(grid.positions.size()));
    if (p >= 0) l.position = grid.positions[static_cast<size_t>(p)];
    if (!grid.distances.empty()) {
        const double first = grid.distances.front(), last = grid.distances.back();
        // The stored 0..1 value is spread linearly over the captured range before it is matched to
        // a captured distance: with distances from 0 to 10, a value of 0.25 asks for 2.5.
        l.distance = legacy.nearestDistance(first + (last - first) * unitValue(values[1]));
    }
    if (!grid.sideways.empty()) {
        const double first = grid.sideways.front(), last = grid.sideways.back();
        l.sideways = legacy.nearestSideways(first + (last - first) * unitValue(values[2]));
    }

    if (legacy.preampsAt(l.position, l.distance, l.sideways).empty()) {
        // The nearest captured pair; ties keep the smaller distance, then
        // the smaller sideways offset.
        double best = 1e300;
        bool found = false;
        double bestDistance = 0, bestSideways = 0;
        for (double a : grid.distances) {
            for (double b : grid.sideways) {
                if (legacy.preampsAt(l.position, a, b).empty()) continue;
                // The cost is the sum of both gaps: from distance 2 and sideways 1, the pair (4,
                // 1) costs 2 and beats (2, 4), which costs 3.
                const double cost = std::abs(b - l.sideways) + std::abs(a - l.distance);
                if (cost < best) {
                    best = cost;
                    bestDistance = a;
                    bestSideways = b;
                    found = true;
                }
            }
        }
        if (found) {
            l.distance = bestDistance;
            l.sideways = bestSideways;
        }
    }

    const int32_t k = selectorIndexOrNone(values[3], static_cast<int32_t>(grid.preamps.size()));
    std::string wanted = k < 0 ? std::string() : grid.preamps[static_cast<size_t>(k)];
    std::string path = legacy.pathFor(l.position, l.distance, l.sideways, wanted);
    // A preamp name with this prefix gets a second try without it; 5 is the prefix length
    // including the space, so "OA30 X" becomes "X".
    if (path.empty() && wanted.rfind("OA30 ", 0) == 0) {
        wanted = wanted.substr(5);
        path = legacy.pathFor(l.position, l.distance, l.sideways, wanted);
    }
    if (path.empty()) {
        const auto here = legacy.preampsAt(l.position, l.distance, l.sideways);
        if (!here.empty()) {
            // As a last resort any preamp captured at this point will do; taking the smallest name
            // makes the choice independent of the order in which they are listed.
            wanted = *std::min_element(here.begin(), here.end());
            path = legacy.pathFor(l.position, l.distance, l.sideways, wanted);
        }
    }
    l.preamp = wanted;
    l.found = !path.empty();
    return l;
}

// The caller should use values only after a true result, because knobsFor receives it before the
// final check has passed.
bool migrateCabSelection(int32_t code, const LegacyCabValues& legacyValues, CabSelectorValues& values) {
    const CabPack* pack = loadedCabPack(code);
    if (!pack || !pack->legacyGrid.hasEntries || pack->index.entries.empty()) return false;
    const LegacyCabSelection l = resolveLegacySelection(*pack, legacyValues);
    if (!l.found) return false;
    const std::string path = pack->legacy.pathFor(l.position, l.distance, l.sideways, l.preamp);
    if (path.empty()) return false;
    const std::string name = fileNameOf(path);

    const CabPackIndex& index = pack->index;
    WavNameFields fields;
    if (!index.matchWavName(name, fields)) return false;
    const int32_t p = indexOfExact(index.positions, fields.position);
    const int32_t m = indexIgnoringCase(index.micTokens, fields.mic);
    // The alias is resolved first because index.preamps holds canonical names; a file named with
    // an alias would otherwise not be found.
    const int32_t r = indexOfExact(index.preamps, index.canonicalPreamp(fields.preamp));
    const int32_t e = index.findEntry(p, m, r);
    if (e < 0) return false;
    if (!index.knobsFor(e, fields.offset, fields.distance, values)) return false;

    const auto blend = index.blendFor(index.resolve(values));
    // A blend of several files is refused, since the old selection played a single one. Paths are
    // compared by file name only, as they come from two separate indexes.
    return blend.size() == 1 && fileNameOf(blend[0].path) == name;
}

}  // namespace vesh::dsp
