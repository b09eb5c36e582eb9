/*
 * Translates between the cabinet parameters of a preset state and a JSON section with two
 * microphones, a room, cuts and mix. Each microphone block is resolved in two stages: the pack
 * name gives a cabinet code, and the code decides how the recording names become five selector
 * values. Blocks below revision 4 go through the legacy grid and are migrated where possible. If a
 * pack's recordings are not available, raw selector values are used in place of names, both when
 * reading and when writing. Problems found while reading become warnings in the load, and reading
 * continues with a fallback.
 */
#include "plugin/presets/cab_section.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/amp/params/param_conversions.h"
#include "plugin/cab/packs/cab_catalogue.h"
#include "plugin/cab/packs/cab_legacy_migration.h"
#include "plugin/cab/packs/cab_selection_queries.h"
#include "plugin/core/param_table_defs.h"
#include "plugin/presets/preset_json.h"
#include "plugin/presets/preset_value_laws.h"
#include "plugin/presets/unit_value.h"

namespace OlvarenVesh {

namespace {

constexpr std::uint32_t kCabOn = 400;
constexpr std::uint32_t kMic2On = 408;
constexpr std::uint32_t kRoomOn = 416;
constexpr std::uint32_t kRoomType = 417;
constexpr std::uint32_t kRoomSize = 418;
constexpr std::uint32_t kRoomLevel = 419;
constexpr std::uint32_t kRoomPredelay = 420;
constexpr std::uint32_t kRoomPolarity = 421;
constexpr std::uint32_t kLowCut = 422;
constexpr std::uint32_t kHighCut = 423;
constexpr std::uint32_t kCabMix = 424;
constexpr int kRoomUserIrPath = 2;
// Entry counts and the pre-delay range as the parameter table has them.
const int kCabCodes = findParamDef(401)->stepCount + 1;
const int kRoomTypes = findParamDef(kRoomType)->stepCount + 1;
// The section stores the pre-delay in milliseconds, so this maximum is the scale factor in both
// directions.
const double kMaxPredelayMs = findParamDef(kRoomPredelay)->maximum;

// Parameter ids of one microphone.
struct MicIds {
    std::uint32_t code;
    std::array<std::uint32_t, 5> selectors;  // in selector order
    std::uint32_t level;
    std::uint32_t polarity;
};

// Selector ids do not run in sequence: selector 1 is parameter 425 for the first microphone and
// 426 for the second, so they have to be looked up here and not counted up from the first.
constexpr std::array<MicIds, 2> kMicIds{{
    {401, {402, 425, 403, 404, 405}, 406, 407},
    {409, {410, 426, 411, 412, 413}, 414, 415},
}};

double flag(bool on) { return on ? 1.0 : 0.0; }

std::string micLabel(int mic) { return mic == 0 ? "Mic 1" : "Mic 2"; }

// Turns a normalized parameter value back into a cabinet code; readCabMic does the opposite by
// dividing the code by kCabCodes - 1.
int codeOfValue(double v) { return normalizedToIndex(v, kCabCodes); }

// Accepts null, so the result of a catalogue lookup can be passed in directly.
bool isFilePack(const vesh::dsp::CabPackInfo* entry) { return entry && entry->kind == vesh::dsp::kCabFilePack; }

// "selectors" when it is an array of exactly `count` elements: each number,
// clamped to 0..1, goes to the selector `places` names.
template <std::size_t N>
void readSelectorArray(const nlohmann::json& block, const std::array<int, N>& places, CabSelectorSet& selectors) {
    const nlohmann::json& stored = jsonMember(block, "selectors");
    // An array of another length is ignored as a whole, because its elements could not be assigned
    // to selectors; the selectors then keep their starting values.
    if (!stored.is_array() || stored.size() != N) return;
    for (std::size_t i = 0; i < N; ++i)
        if (stored[i].is_number())
            selectors[static_cast<std::size_t>(places[i])] = clampToUnit(stored[i].get<double>());
}

void readRoom(const nlohmann::json& room, PresetLoad& load, const AmpSectionContext& context) {
    auto d = [&](std::uint32_t id) { return defaultValue(context, id); };
    auto& values = load.state.values;
    values[kRoomOn] = flag(jsonBoolOr(room, "on", d(kRoomOn) >= 0.5));

    // Starts from the default type, which stays in place when the block names no type.
    int type = normalizedToIndex(d(kRoomType), kRoomTypes);
    const std::string typeName = jsonStringOr(room, "type", "");
    if (typeName == "generated") {
        type = 0;
    } else if (typeName == "user_ir") {
        type = 1;
    } else if (!typeName.empty()) {
        load.warnings.push_back("Room: unknown type '" + typeName + "': generated room loaded");
    }
    // Spreads the type index over 0..1; with two types, index 0 gives 0.0 and index 1 gives 1.0.
    values[kRoomType] = type / double(kRoomTypes - 1);

    values[kRoomSize] = clampToUnit(presetNumberOr(room, "size", d(kRoomSize)));
    values[kRoomLevel] = clampToUnit(presetNumberOr(room, "level", d(kRoomLevel)));
    // The default is scaled to milliseconds so that it passes through the same division as a
    // stored value. With a maximum of 100 ms, a stored 25 becomes 0.25, and a stored 150 is
    // clamped to 1.0.
    const double predelay = presetNumberOr(room, "predelay_ms", kMaxPredelayMs * d(kRoomPredelay));
    values[kRoomPredelay] = clampToUnit(predelay / kMaxPredelayMs);
    values[kRoomPolarity] = flag(jsonBoolOr(room, "polarity", d(kRoomPolarity) >= 0.5));
    // Without a path in the block the state's earlier one remains.
    if (const nlohmann::json& path = jsonMember(room, "user_ir"); path.is_string())
        load.state.userIrPaths[kRoomUserIrPath] = path.get<std::string>();
}

}  // namespace

// A missing name leaves the value alone silently, an unlisted one leaves it alone with a warning.
// A listed one becomes its place in the list scaled to 0..1.
void CabSelectorReader::readCabSelector(std::string_view key, const std::vector<std::string>& options,
                                        double& value) const {
    const std::string text = jsonStringOr(block, key, "");
    if (text.empty()) return;
    const int i = indexOfTextIgnoringCase(options, text);
    if (i < 0) {
        load.warnings.push_back(label + ": no " + std::string(key) + " '" + text + "' in " + packName);
        return;
    }
    const int n = static_cast<int>(options.size());
    // Index 3 of 5 options gives 3 / 4 = 0.75; a single option gives 0.0, which avoids dividing by
    // zero.
    value = n > 1 ? i / double(n - 1) : 0.0;
}

// Tries the readings in order: raw values if the code has no grid, then a position that is really
// a microphone name, then the grid's own names followed by a migration. The selectors come in
// holding defaults, and whatever no reading replaces keeps them.
void readLegacyCabSelection(const nlohmann::json& block, int code, const std::string& label,
                            const std::string& packName, CabSelectorSet& selectors, PresetLoad& load) {
    const vesh::dsp::LegacyCabGrid& grid = vesh::dsp::cabSelectorGrid(code);
    // Without grid entries names cannot be looked up, so only a stored four-value array can be
    // used. It has no value for selector 1, which keeps its default.
    if (!grid.hasEntries) {
        // Old selections stored position, distance, sideways, preamp.
        readSelectorArray(block, std::array<int, 4>{0, 2, 3, 4}, selectors);
        load.warnings.push_back(label + ": cab '" + packName + "' is not installed");
        return;
    }

    const std::string position = jsonStringOr(block, "position", "");
    // An empty or known position skips this branch and is read as a grid name further down.
    if (!position.empty() && indexOfTextIgnoringCase(grid.positions, position) < 0) {
        // Not a grid position: older presets named the microphone there.
        vesh::dsp::CabPresetValues values = selectors;
        const double sideways = presetNumberOr(block, "sideways_in", 0.0);
        const double distance = presetNumberOr(block, "distance_in", 0.0);
        // Works on a copy, so a failed lookup leaves the selectors unchanged. Control then falls
        // through to the grid names, where the unlisted position produces a warning.
        if (vesh::dsp::cabKnobsForSelection(code, position, jsonStringOr(block, "preamp", ""), sideways, distance,
                                            values)) {
            selectors = values;
            return;
        }
    }

    const CabSelectorReader reader{block, load, label, packName};
    // Each old value starts from the current selector, so names or distances the block lacks leave
    // a usable value for the migration.
    double oldPosition = selectors[0];
    double oldPreamp = selectors[4];
    reader.readCabSelector("position", grid.positions, oldPosition);
    reader.readCabSelector("preamp", grid.preamps, oldPreamp);
    double oldDistance = selectors[2];
    double oldSideways = selectors[3];
    // Distances are stored as numbers, so they are placed within the grid's list of distances and
    // not matched as text.
    if (const nlohmann::json& d = jsonMember(block, "distance_in"); d.is_number())
        oldDistance = positionInRange(grid.distances, d.get<double>());
    if (const nlohmann::json& s = jsonMember(block, "sideways_in"); s.is_number())
        oldSideways = positionInRange(grid.sideways, s.get<double>());

    // The order is fixed by the legacy structure: position, distance, sideways, preamp.
    const vesh::dsp::LegacyCabValues legacy = {static_cast<float>(oldPosition), static_cast<float>(oldDistance),
                                               static_cast<float>(oldSideways), static_cast<float>(oldPreamp)};
    vesh::dsp::CabSelectorValues migrated{};
    // A successful migration replaces all five selectors, including selector 1, which the old
    // selection did not have.
    if (vesh::dsp::migrateCabSelection(code, legacy, migrated)) {
        for (std::size_t i = 0; i < selectors.size(); ++i) selectors[i] = migrated[i];
        return;
    }
    // Without a migration the four old values are used directly and selector 1 stays at its
    // default.
    selectors[0] = oldPosition;
    selectors[2] = oldDistance;
    selectors[3] = oldSideways;
    selectors[4] = oldPreamp;
}

// Settles the cabinet code first, because the meaning of the recording names depends on it, then
// the selectors, then level, polarity and user IR path. Each parameter starts from its default and
// not from the value already in the state.
void readCabMic(const nlohmann::json& block, int mic, PresetLoad& load, const AmpSectionContext& context,
                int revision) {
    const MicIds& ids = kMicIds[mic == 0 ? 0 : 1];
    const std::string label = micLabel(mic);
    auto d = [&](std::uint32_t id) { return defaultValue(context, id); };
    auto& values = load.state.values;
    // Only the second microphone has a switch of its own.
    if (mic != 0) values[kMic2On] = flag(jsonBoolOr(block, "on", d(kMic2On) >= 0.5));

    const vesh::dsp::CabCatalogue& catalogue = vesh::dsp::defaultCabCatalogue();
    int code = codeOfValue(d(ids.code));
    if (const std::string pack = jsonStringOr(block, "pack", ""); !pack.empty()) {
        // An unknown pack name keeps the default code; the warning names the cabinet loaded in its
        // place.
        if (const int found = cabCodeByName(catalogue, pack); found >= 0)
            code = found;
        else if (const vesh::dsp::CabPackInfo* kept = catalogue.entryFor(code))
            load.warnings.push_back(label + ": cab '" + pack + "' is unknown: " + kept->name + " loaded");
    }
    // With 11 codes, code 4 is stored as 4 / 10 = 0.4; the clamp keeps a catalogue code beyond the
    // parameter's range at the last step.
    values[ids.code] = std::clamp(code, 0, kCabCodes - 1) / double(kCabCodes - 1);

    CabSelectorSet selectors{};
    for (std::size_t i = 0; i < selectors.size(); ++i) selectors[i] = d(ids.selectors[i]);
    // Only file packs have a recording to select. For other cabinets the stored names are not read
    // and the selectors get their defaults.
    if (const vesh::dsp::CabPackInfo* entry = catalogue.entryFor(code); isFilePack(entry)) {
        if (revision < 4) {
            readLegacyCabSelection(block, code, label, entry->name, selectors, load);
        } else if (vesh::dsp::cabPackFor(code).hasLines) {
            // NaN marks an offset or distance that the block lacks; 0 could not, since it is a
            // possible measurement in inches.
            const double nan = std::numeric_limits<double>::quiet_NaN();
            std::vector<std::string> missing;
            vesh::dsp::cabKnobsFromNames(code, jsonStringOr(block, "position", ""), jsonStringOr(block, "mic", ""),
                                         jsonStringOr(block, "preamp", ""), presetNumberOr(block, "offset_in", nan),
                                         presetNumberOr(block, "distance_in", nan), selectors, &missing);
            for (const std::string& what : missing)
                load.warnings.push_back(label + ": no " + what + " in " + entry->name);
        } else {
            // Takes back the raw array that writeCabMic stores when it cannot describe a selection
            // by name.
            readSelectorArray(block, std::array<int, 5>{0, 1, 2, 3, 4}, selectors);
            load.warnings.push_back(label + ": cab '" + entry->name + "' is not installed");
        }
    }
    // Done for every kind of cabinet, so no selector value of an earlier preset remains.
    for (std::size_t i = 0; i < selectors.size(); ++i) values[ids.selectors[i]] = clampToUnit(selectors[i]);

    values[ids.level] = clampToUnit(presetNumberOr(block, "level", d(ids.level)));
    values[ids.polarity] = flag(jsonBoolOr(block, "polarity", d(ids.polarity) >= 0.5));
    if (const nlohmann::json& path = jsonMember(block, "user_ir"); path.is_string())
        load.state.userIrPaths[static_cast<std::size_t>(mic == 0 ? 0 : 1)] = path.get<std::string>();
}

// The same revision goes to both microphones, where it chooses between legacy and current
// selection. The cuts and the mix come last and are written only when the section holds numbers
// for them.
void readCabSection(const nlohmann::json& cab, PresetLoad& load, const AmpSectionContext& context, int revision) {
    auto& values = load.state.values;
    values[kCabOn] = flag(jsonBoolOr(cab, "on", defaultValue(context, kCabOn) >= 0.5));
    readCabMic(jsonMember(cab, "mic1"), 0, load, context, revision);
    readCabMic(jsonMember(cab, "mic2"), 1, load, context, revision);
    readRoom(jsonMember(cab, "room"), load, context);
    // Absent cut and mix values keep the sound the reading started from.
    if (const nlohmann::json& f = jsonMember(cab, "low_cut_hz"); f.is_number())
        values[kLowCut] = lowCutHzToNormalized(f.get<double>());
    if (const nlohmann::json& f = jsonMember(cab, "high_cut_hz"); f.is_number())
        values[kHighCut] = highCutHzToNormalized(f.get<double>());
    if (const nlohmann::json& mix = jsonMember(cab, "mix"); mix.is_number())
        values[kCabMix] = clampToUnit(mix.get<double>());
}

// Counterpart of readCabMic for the current block form. A parameter the state lacks is written as
// if it were 0.
nlohmann::json writeCabMic(const PresetState& state, int mic) {
    const MicIds& ids = kMicIds[mic == 0 ? 0 : 1];
    auto v = [&](std::uint32_t id) { return stateValue(state, id, 0.0); };
    nlohmann::json block = nlohmann::json::object();
    if (mic != 0) block["on"] = v(kMic2On) >= 0.5;

    const int code = codeOfValue(v(ids.code));
    const vesh::dsp::CabPackInfo* entry = vesh::dsp::defaultCabCatalogue().entryFor(code);
    block["pack"] = entry ? entry->name : std::string();
    if (isFilePack(entry)) {
        vesh::dsp::CabSelectorValues selectors{};
        for (std::size_t i = 0; i < selectors.size(); ++i)
            selectors[i] = static_cast<float>(clampToUnit(v(ids.selectors[i])));
        // The description turns selector values into names and inches, which still identify the
        // recording if the pack's grid changes later.
        const vesh::dsp::CabDescription description = vesh::dsp::describeCabSelection(code, selectors);
        if (description.valid) {
            block["position"] = description.position;
            block["mic"] = description.mic;
            block["preamp"] = description.preamp;
            block["offset_in"] = round6(description.offset);
            block["distance_in"] = round6(description.distance);
        } else {
            // All five selectors are written in order, since readSelectorArray accepts only the
            // exact count.
            nlohmann::json stored = nlohmann::json::array();
            for (const float s : selectors) stored.push_back(round6(s));
            block["selectors"] = std::move(stored);
        }
    }
    block["level"] = round6(clampToUnit(v(ids.level)));
    block["polarity"] = v(ids.polarity) >= 0.5;
    if (const std::string& path = state.userIrPaths[static_cast<std::size_t>(mic == 0 ? 0 : 1)]; !path.empty())
        block["user_ir"] = path;
    return block;
}

// Most absent parameters count as 0, but high cut and mix fall back to 1.0, the top of their
// ranges.
nlohmann::json writeCabSection(const PresetState& state) {
    auto v = [&](std::uint32_t id, double fallback = 0.0) { return stateValue(state, id, fallback); };
    nlohmann::json room = {
        {"on", v(kRoomOn) >= 0.5},
        {"type", normalizedToIndex(v(kRoomType), kRoomTypes) == 1 ? "user_ir" : "generated"},
        {"size", round6(clampToUnit(v(kRoomSize)))},
        {"level", round6(clampToUnit(v(kRoomLevel)))},
        {"predelay_ms", round6(kMaxPredelayMs * clampToUnit(v(kRoomPredelay)))},
        {"polarity", v(kRoomPolarity) >= 0.5},
    };
    if (const std::string& path = state.userIrPaths[kRoomUserIrPath]; !path.empty()) room["user_ir"] = path;
    return {
        {"on", v(kCabOn) >= 0.5},
        {"mic1", writeCabMic(state, 0)},
        {"mic2", writeCabMic(state, 1)},
        {"room", std::move(room)},
        {"low_cut_hz", round6(lowCutHzFromNormalized(v(kLowCut)))},
        {"high_cut_hz", round6(highCutHzFromNormalized(v(kHighCut, 1.0)))},
        {"mix", round6(clampToUnit(v(kCabMix, 1.0)))},
    };
}

}  // namespace OlvarenVesh
