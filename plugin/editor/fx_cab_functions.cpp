/*
 * Builds the JSON answers that describe effects and cabinets to the page. Effect data joins two
 * tables: kFxTypes gives names, defaults and choices, and fxKnobReadout adds how each knob's value
 * is shown. Cabinet sources come from the default catalogue, with the pack summary added for file
 * packs. These functions change nothing themselves, so they can be called in any order. A missing
 * piece of data becomes a JSON null, which keeps array positions aligned with knob numbers.
 */
#include "plugin/editor/fx_cab_functions.h"

#include <string>

#include "plugin/bindings/binding_args.h"
#include "plugin/cab/packs/cab_catalogue.h"
#include "plugin/cab/packs/cab_pack_cache.h"
#include "plugin/cab/packs/cab_selection_queries.h"
#include "plugin/editor/fx_knob_readouts.h"
#include "plugin/fx/fx_type_table.h"

namespace OlvarenVesh {

using nlohmann::json;

namespace {

// Splits a '|'-joined text into an array of names. "A|B|C" finds bars at 1 and 3 and gives
// ["A","B","C"]. Empty parts are kept, so "A||B" gives three entries and the index of a name stays
// equal to its option number. A null pointer gives JSON null, meaning the knob has no named
// options.
json choiceNames(const char* choices) {
    if (!choices) return nullptr;
    json names = json::array();
    const std::string text = choices;
    std::size_t begin = 0;
    while (true) {
        const std::size_t bar = text.find('|', begin);
        // The last part has no bar after it. Passing npos as the length takes the rest of the
        // text, and the check below then ends the loop.
        names.push_back(text.substr(begin, bar == std::string::npos ? std::string::npos : bar - begin));
        if (bar == std::string::npos) break;
        begin = bar + 1;
    }
    return names;
}

// These words are what the page receives as "law". Linear has no case of its own and falls to the
// default, as would a law added to the enum without a case here.
const char* lawName(FxReadoutLaw law) {
    switch (law) {
        case FxReadoutLaw::Log: return "log";
        case FxReadoutLaw::Toggle: return "toggle";
        case FxReadoutLaw::Steps: return "steps";
        case FxReadoutLaw::Bands: return "bands";
        default: return "linear";
    }
}

// Null means fxKnobReadout has no entry for this knob. The "names" key exists only when the
// readout carries a name list, so a reader has to test for it.
json readoutJson(int type, int knob) {
    const FxKnobReadout* readout = fxKnobReadout(type, knob);
    if (!readout) return nullptr;
    json out = {{"law", lawName(readout->law)}, {"min", readout->minimum}, {"max", readout->maximum},
                {"unit", readout->unit}};
    if (readout->names) out["names"] = choiceNames(readout->names);
    return out;
}

// Any kind other than the two tested here is reported as "user".
const char* sourceKind(int32_t kind) {
    if (kind == vesh::dsp::kCabFilePack) return "mic";
    if (kind == vesh::dsp::kCabGenerated) return "synth";
    return "user";
}

}  // namespace

// The null result also tells uiGetCabSources which codes to leave out of its room list.
const char* roomTypeName(int roomType) {
    if (roomType == 0) return "Generated Room";
    if (roomType == 1) return "User IR";
    return nullptr;
}

json uiGetFxTypes() {
    json types = json::array();
    for (const FxTypeInfo& row : kFxTypes) {
        json names = json::array();
        json defaults = json::array();
        json choices = json::array();
        json readouts = json::array();
        // Runs over every parameter column of the row, not just numParams of them. The four arrays
        // therefore have equal length, and index k means the same knob in each.
        for (std::size_t k = 0; k < row.paramNames.size(); ++k) {
            names.push_back(row.paramNames[k]);
            defaults.push_back(static_cast<double>(row.defaults[k]));
            // Null here marks a knob without a choice list.
            choices.push_back(choiceNames(row.choices[k]));
            readouts.push_back(readoutJson(row.code, static_cast<int>(k)));
        }
        types.push_back({{"code", row.code},
                         {"name", row.name},
                         {"numParams", row.numParams},
                         {"paramNames", names},
                         {"defaults", defaults},
                         {"stereo", row.stereo},
                         {"defaultMix", static_cast<double>(row.defaultMix)},
                         {"fullWet", row.fullWet},
                         {"choices", choices},
                         {"readouts", readouts}});
    }
    return types;
}

json uiGetFxLayout() {
    return json{{"numPost", kFxSlotsAfterCab}, {"numPre", kFxSlotsBeforeAmp}, {"typeCapacity", kFxTypeCapacity}};
}

json uiGetCabSources() {
    json sources = json::array();
    for (const vesh::dsp::CabPackInfo& entry : vesh::dsp::defaultCabCatalogue().packs) {
        // Code, name, kind and availability are given for each catalogue entry, whether or not the
        // source is available.
        json source = {{"code", entry.code},
                       {"name", entry.name},
                       {"kind", sourceKind(entry.kind)},
                       {"available", vesh::dsp::cabSourceAvailable(entry.code)}};
        // Only file packs have a manifest unit and a pack summary. Other sources lack the keys
        // "unit", "positions", "mics", "preamps" and "lines" altogether.
        if (entry.kind == vesh::dsp::kCabFilePack) {
            source["unit"] = entry.manifest.unit;
            const vesh::dsp::CabPackSummary& pack = vesh::dsp::cabPackFor(entry.code);
            source["positions"] = pack.positions;
            source["mics"] = pack.mics;
            source["preamps"] = pack.preamps;
            json lines = json::array();
            for (const vesh::dsp::CabPackLine& line : pack.lines)
                lines.push_back({{"p", line.position},
                                 {"m", line.mic},
                                 {"r", line.preamp},
                                 {"offsets", line.offsets},
                                 {"distances", line.distances}});
            source["lines"] = std::move(lines);
        }
        sources.push_back(std::move(source));
    }
    json roomTypes = json::array();
    // Tries each code below the capacity and keeps those with a name. With a capacity of 8 the
    // list holds codes 0 and 1, and the page still learns the full capacity from
    // "roomTypeCapacity".
    for (int t = 0; t < kRoomTypeCapacity; ++t)
        if (const char* name = roomTypeName(t)) roomTypes.push_back({{"code", t}, {"name", name}});
    return json{{"capacity", kCabCodeCapacity},
                {"roomCaptures", false},
                {"roomTypeCapacity", kRoomTypeCapacity},
                {"roomTypes", roomTypes},
                {"sources", sources}};
}

json uiDescribeCab(const json& args) {
    // Selector value i is read from argument i + 1, because argument 0 is the cab code. The order
    // of the values must stay that of the page's argument list.
    vesh::dsp::CabSelectorValues values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = argNumber(args, i + 1);
    const vesh::dsp::CabDescription d = vesh::dsp::describeCabSelection(argInt(args, 0, -1), values);
    return json{{"valid", d.valid},
                {"position", d.position},
                {"mic", d.mic},
                {"preamp", d.preamp},
                {"offset", d.offset},
                {"distance", d.distance},
                {"rows", d.rows},
                {"fallback", d.fallback},
                {"offsetSpan", json::array({d.offsetLow, d.offsetHigh})},
                {"distanceSpan", json::array({d.distanceLow, d.distanceHigh})}};
}

}  // namespace OlvarenVesh
