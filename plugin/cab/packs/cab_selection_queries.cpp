/*
 * Answers questions about a cabinet code by fetching its loaded pack and working on that pack's
 * index. Selector values go through resolve to become descriptions and labels; names and inches go
 * the other way and become preset values. Without a pack the answers are empty, false or leave the
 * values alone. Presets hold doubles while the index works with floats, so values are converted on
 * the way.
 */
#include "plugin/cab/packs/cab_selection_queries.h"

#include <cmath>
#include <cstdio>

#include "plugin/cab/packs/cab_catalogue.h"
#include "plugin/cab/packs/cab_text.h"

namespace vesh::dsp {

namespace {

// A pack whose index can answer queries, else null.
const CabPack* packWithEntries(int32_t code) {
    const CabPack* pack = loadedCabPack(code);
    return pack && !pack->index.entries.empty() ? pack : nullptr;
}

// resolve takes floats, so preset values lose precision here; the result is used only to find the
// entry.
CabSelectorValues narrowed(const CabPresetValues& values) {
    CabSelectorValues out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(values[i]);
    return out;
}

}  // namespace

const CabPackSummary& cabPackFor(int32_t code) {
    // A static object, so the returned reference stays valid after the call.
    static const CabPackSummary empty;
    const CabPack* pack = loadedCabPack(code);
    return pack ? pack->summary : empty;
}

const LegacyCabGrid& cabSelectorGrid(int32_t code) {
    static const LegacyCabGrid empty;
    const CabPack* pack = loadedCabPack(code);
    return pack ? pack->legacyGrid : empty;
}

CabDescription describeCabSelection(int32_t code, const CabSelectorValues& values) {
    CabDescription d;
    const CabPack* pack = packWithEntries(code);
    if (!pack) return d;
    const CabPackIndex& index = pack->index;
    // A valid selection carries indices that fit the index's lists, so the lookups below need no
    // further checks. The mic index counts micTokens but also reads micNames, so both lists must
    // keep the same order and length.
    const CabSelection s = index.resolve(values);
    if (!s.valid) return d;
    const CabGridEntry& entry = index.entries[static_cast<size_t>(s.entry)];
    d.valid = true;
    d.position = index.positions[static_cast<size_t>(s.position)];
    d.mic = index.micNames[static_cast<size_t>(s.mic)];
    // This is the preamp of the entry in use, which differs from the one the value names when
    // resolve fell back.
    d.preamp = index.preamps[static_cast<size_t>(s.preamp)];
    d.offset = s.offset;
    d.distance = s.distance;
    d.offsetLow = entry.offsetLow;
    d.offsetHigh = entry.offsetHigh;
    d.distanceLow = entry.rows.front().distance;
    d.distanceHigh = entry.rows.back().distance;
    d.rows = static_cast<int32_t>(entry.rows.size());
    d.fallback = s.fallback;
    return d;
}

std::string inchesLabel(double inches) {
    // snprintf cuts a text that is too long for the buffer instead of writing past it.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f in", inches);
    return text;
}

std::string cabSelectorLabel(int32_t code, int32_t selector, const CabSelectorValues& values) {
    // The catalogue is asked first, so a code that is not a file pack never reaches the pack
    // lookup.
    const CabPackInfo* info = defaultCabCatalogue().entryFor(code);
    if (!info || info->kind != kCabFilePack) return "--";
    const CabDescription d = describeCabSelection(code, values);
    if (!d.valid) return "--";
    switch (selector) {
        case 0: return d.position;
        case 1: return d.mic;
        case 2: return inchesLabel(d.offset);
        case 3: return inchesLabel(d.distance);
        default: return d.preamp;
    }
}

// The mic must exist, while the preamp is only a preference. On false the caller's values are
// unchanged.
bool cabKnobsForSelection(int32_t code, const std::string& micToken, const std::string& preamp, double offset,
                          double distance, CabPresetValues& values) {
    const CabPack* pack = packWithEntries(code);
    if (!pack) return false;
    const CabPackIndex& index = pack->index;
    const int32_t m = indexIgnoringCase(index.micTokens, micToken);
    if (m < 0) return false;
    // Aliases are applied before the exact search. An unknown preamp leaves r at -1, and the loop
    // then takes the mic's first entry.
    const int32_t r = indexOfExact(index.preamps, index.canonicalPreamp(preamp));

    // Entries are sorted by position first, so the lowest position that has this mic and preamp
    // wins.
    int32_t e = -1, firstOfMic = -1;
    for (size_t i = 0; i < index.entries.size() && e < 0; ++i) {
        const CabGridEntry& entry = index.entries[i];
        if (entry.mic != m) continue;
        if (firstOfMic < 0) firstOfMic = static_cast<int32_t>(i);
        if (r < 0 || entry.preamp == r) e = static_cast<int32_t>(i);
    }
    // The pack knows the preamp but not with this mic. If the mic has no entry at all, e stays -1
    // and knobsFor returns false.
    if (e < 0) e = firstOfMic;

    // Filled separately because the index writes floats, while the caller's array holds doubles.
    CabSelectorValues knobs{};
    if (!index.knobsFor(e, offset, distance, knobs)) return false;
    for (size_t i = 0; i < knobs.size(); ++i) values[i] = knobs[i];
    return true;
}

// The first name equal ignoring case sets the value: the third of five names gives 2 / 4 = 0.5. An
// empty name means "not given" and leaves the value without a warning.
void matchSelectorName(CabPresetValues& values, std::vector<std::string>* warnings,
                       const std::vector<std::string>& names, const std::string& name, const char* field,
                       int32_t selector) {
    if (name.empty()) return;
    const std::string wanted = lowerCased(name);
    for (size_t i = 0; i < names.size(); ++i) {
        if (lowerCased(names[i]) == wanted) {
            values[static_cast<size_t>(selector)] =
                selectorValue(static_cast<int32_t>(i), static_cast<int32_t>(names.size()));
            return;
        }
    }
    if (warnings) warnings->push_back(std::string(field) + " '" + name + "'");
}

void cabKnobsFromNames(int32_t code, const std::string& position, const std::string& mic, const std::string& preamp,
                       double offset, double distance, CabPresetValues& values, std::vector<std::string>* warnings) {
    const CabPack* pack = packWithEntries(code);
    if (!pack) return;
    const CabPackIndex& index = pack->index;
    matchSelectorName(values, warnings, index.positions, position, "position", 0);

    // A mic named by a token it once had; when several mics list the
    // token, the last of them wins.
    std::string micName = mic;
    // True when the text is not a current mic name, so a current name takes precedence over
    // another mic's former token. If no former token matches either, micName keeps the given text
    // and the warning below quotes it.
    if (!mic.empty() && findNameIgnoringCase(index.micNames, mic)) {
        const std::string wanted = lowerCased(mic);
        for (size_t m = 0; m < index.micFormerTokens.size(); ++m)
            for (const auto& former : index.micFormerTokens[m])
                if (lowerCased(former) == wanted) micName = index.micNames[m];
    }
    matchSelectorName(values, warnings, index.micNames, micName, "mic", 1);
    matchSelectorName(values, warnings, index.preamps, index.canonicalPreamp(preamp), "preamp", 4);

    // The three names must be in place before this call, because the entry they lead to supplies
    // the ranges for the inches. The old offset and distance values don't affect which entry is
    // chosen.
    const CabSelection s = index.resolve(narrowed(values));
    if (!s.valid) return;
    const CabGridEntry& entry = index.entries[static_cast<size_t>(s.entry)];
    // An offset of 1.5 in a range of 1 to 3 becomes 0.25. Offsets outside the range end up at 0 or
    // 1.
    if (std::isfinite(offset)) values[2] = unitFraction(offset, entry.offsetLow, entry.offsetHigh);
    if (std::isfinite(distance))
        values[3] = unitFraction(distance, entry.rows.front().distance, entry.rows.back().distance);
}

}  // namespace vesh::dsp
