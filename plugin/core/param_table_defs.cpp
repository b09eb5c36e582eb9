/*
 * Builds the whole parameter table at compile time and answers look-ups in it by array access.
 * Compact Row tables go through buildDefs, which expands the two slot groups, gets titles and
 * named laws from defOf, and derives slot and stream position from kSlotOrder and kStreamOrder.
 * buildIndex then maps ids to places in kDefs, which findParamDef and paramSlot read. Static
 * assertions stop the build when an id is missing from an order or defined twice, so a new
 * parameter needs a Row, a place in both orders and a raised kParamCount.
 */
#include "plugin/core/param_table_defs.h"

#include <cmath>

#include "plugin/core/param_value_laws.h"

namespace OlvarenVesh {
namespace {

constexpr std::int32_t kList = kParamCanAutomate | kParamIsList;
// The single-capture parameters are kept for older states only: hosts
// neither show nor automate them.
constexpr std::int32_t kLegacy = kParamReadOnly | kParamHidden;

// One row before the ids, slots and stream positions are filled in: the
// members of a slot group carry the member's own title.
struct Row {
    // Member order matters, as the helpers and the amp rows initialise Row by position; precision
    // stands before stepCount here, the reverse of ParamDef. In the two slot-group tables the id
    // is only the member number j, to which buildDefs adds the group's base.
    std::int32_t id;
    std::string_view title;
    ParamLaw law;
    std::string_view unit = "";
    double minimum = 0, maximum = 1, defaultPlain = 0;
    std::int32_t precision = 0;
    std::int32_t stepCount = 0;
    std::int32_t flags = kParamCanAutomate;
    ParamTexts texts = ParamTexts::None;
    std::array<std::string_view, 3> entries{};
    std::int8_t mic = 0, selector = 0;
};

// Continuous, as stepCount stays 0. The bounds must equal those of an entry in kNamedLaws, or
// everyRangeHasItsLaw fails the build.
constexpr Row range(std::int32_t id, std::string_view title, std::string_view unit, double lo, double hi, double def,
                    std::int32_t precision) {
    return {id, title, ParamLaw::Linear, unit, lo, hi, def, precision};
}
constexpr Row logRange(std::int32_t id, std::string_view title, std::string_view unit, double lo, double hi,
                       double def) {
    return {id, title, ParamLaw::Log, unit, lo, hi, def};
}
// One step between two positions; the default of 0 or 1 serves as plain and normalised value
// alike.
constexpr Row toggle(std::int32_t id, std::string_view title, bool on) {
    return {id, title, ParamLaw::Toggle, "", 0, 1, on ? 1.0 : 0.0, 0, 1};
}
// The count, not the three-wide array, sets the number of entries: kPolarity with a count of 2
// gets maximum 1 and stepCount 1, which keeps its empty third text out of reach. With the three
// output modes, v = 0.5 means entry round(0.5 * 2) = 1, "Normalized".
constexpr Row list(std::int32_t id, std::string_view title, std::array<std::string_view, 3> texts, int count,
                   int def = 0) {
    return {id, title, ParamLaw::List, "", 0, double(count - 1), double(def), 0, count - 1, kList,
            ParamTexts::Fixed, texts};
}
// Catalogue lists are padded to a fixed count so ids of stored values keep
// their meaning when content changes.
constexpr Row catalogueList(std::int32_t id, std::string_view title, ParamTexts texts, int count, int def = 0) {
    // With 16 entries, entry 3 is stored as 3 / 15 = 0.2. Had the count followed a catalogue of
    // 10, the same 0.2 would read as round(0.2 * 9) = 2, another entry.
    return {id, title, ParamLaw::List, "", 0, double(count - 1), double(def), 0, count - 1, kList, texts};
}
// stepCount stays 0 and the list flag is absent, so the host sees a continuous parameter. The
// casts are needed because brace initialisation refuses to narrow an int variable to int8_t.
constexpr Row selector(std::int32_t id, std::string_view title, double def, int mic, int option) {
    return {id,  title, ParamLaw::Selector, "", 0, 1, def, 0, 0, kParamCanAutomate, ParamTexts::None, {},
            static_cast<std::int8_t>(mic), static_cast<std::int8_t>(option)};
}
// Replaces the flags instead of adding to them, so a list also loses kParamIsList and
// kParamCanAutomate; law, range, steps and default stay as the inner helper set them.
constexpr Row legacy(Row row) {
    row.flags = kLegacy;
    return row;
}

constexpr std::array<std::string_view, 3> kPolarity = {"Normal", "Inverted"};
constexpr std::array<std::string_view, 3> kOutputModes = {"Raw", "Normalized", "Calibrated"};

constexpr std::array kInputRows = {
    range(200, "Input Trim", "dB", -24, 24, 0, 1),
    toggle(201, "Gate", false),
    range(202, "Gate Threshold", "dB", -96, 0, -60, 1),
    logRange(203, "Gate Release", "ms", 5, 2000, 100),
};

// Members j of capture slot s, id 500 + 16 s + j, titled "NAM <s+1> ...".
constexpr std::array kCaptureSlotRows = {
    toggle(0, "Bypass", false),
    range(1, "In", "dB", -24, 24, 0, 1),
    range(2, "Out", "dB", -24, 24, 0, 1),
    list(3, "Output", kOutputModes, 3),
    toggle(4, "Calibrate Input", false),
    toggle(5, "EQ", true),
    range(6, "Bass", "%", 0, 100, 50, 0),
    range(7, "Middle", "%", 0, 100, 50, 0),
    range(8, "Treble", "%", 0, 100, 50, 0),
};

constexpr std::array kAmpRows = {
    catalogueList(300, "Amp Channel", ParamTexts::AmpChannels, 32),
    list(301, "Amp Quality", {"Eco", "HQ"}, 2),
    Row{302, "Amp Knob 1", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{303, "Amp Knob 2", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{304, "Amp Knob 3", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{305, "Amp Knob 4", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{306, "Amp Knob 5", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{307, "Amp Knob 6", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{308, "Amp Knob 7", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{309, "Amp Knob 8", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{310, "Amp Knob 9", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{311, "Amp Knob 10", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{312, "Amp Knob 11", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    Row{313, "Amp Knob 12", ParamLaw::AmpKnob, "%", 0, 10, 5, 1},
    // Switches start at the positions of the amp channel 0 selects; the
    // controller registers them with that amp's defaults.
    Row{314, "Amp Switch 1", ParamLaw::AmpSwitch, "", 0, 3, 0, 0, 3, kList},
    Row{315, "Amp Switch 2", ParamLaw::AmpSwitch, "", 0, 3, 0, 0, 3, kList},
    Row{316, "Amp Switch 3", ParamLaw::AmpSwitch, "", 0, 3, 0, 0, 3, kList},
    Row{317, "Amp Switch 4", ParamLaw::AmpSwitch, "", 0, 3, 0, 0, 3, kList},
    legacy(list(318, "Amp Source", {"Amp", "Capture"}, 2)),
    legacy(range(319, "Capture Gain", "dB", -24, 24, 0, 1)),
    legacy(range(320, "Capture Level", "dB", -24, 24, 0, 1)),
    legacy(range(321, "Capture Bass", "", 0, 10, 5, 1)),
    legacy(range(322, "Capture Middle", "", 0, 10, 5, 1)),
    legacy(range(323, "Capture Treble", "", 0, 10, 5, 1)),
    legacy(toggle(324, "Capture EQ", true)),
    legacy(list(325, "Capture Output", kOutputModes, 3, 1)),
    legacy(toggle(326, "Capture Calibrate Input", false)),
    toggle(327, "Amp Bypass", false),
};

// Rows stand in the order the host lists them, not by id: 425 and 426 sit beside the other
// microphone selectors, though both orders below put them last. Each microphone numbers its
// selector options 0 to 4 as position, microphone, offset, distance and pre.
constexpr std::array kCabRows = {
    toggle(400, "Cab", true),
    catalogueList(401, "Cab IR", ParamTexts::CabCodes, 16, 3),
    selector(402, "Cab Mic Position", 0, 0, 0),
    selector(425, "Cab Microphone", 0, 0, 1),
    selector(403, "Cab Mic Offset", 0, 0, 2),
    selector(404, "Cab Mic Distance", 0, 0, 3),
    selector(405, "Cab Mic Pre", 0, 0, 4),
    range(406, "Cab Mic 1 Level", "%", 0, 100, 100, 0),
    list(407, "Cab Mic 1 Polarity", kPolarity, 2),
    toggle(408, "Cab Mic 2", false),
    catalogueList(409, "Cab Mic 2 IR", ParamTexts::CabCodes, 16, 3),
    selector(410, "Cab Mic 2 Position", 1, 1, 0),
    selector(426, "Cab Mic 2 Microphone", 0, 1, 1),
    selector(411, "Cab Mic 2 Offset", 0, 1, 2),
    selector(412, "Cab Mic 2 Distance", 0, 1, 3),
    selector(413, "Cab Mic 2 Pre", 0, 1, 4),
    range(414, "Cab Mic 2 Level", "%", 0, 100, 100, 0),
    list(415, "Cab Mic 2 Polarity", kPolarity, 2),
    toggle(416, "Cab Room", false),
    catalogueList(417, "Cab Room Type", ParamTexts::RoomTypes, 8),
    range(418, "Cab Room Size", "%", 0, 100, 35, 0),
    range(419, "Cab Room Level", "%", 0, 100, 30, 0),
    range(420, "Cab Room Pre-delay", "ms", 0, 100, 8, 1),
    list(421, "Cab Room Polarity", kPolarity, 2),
    logRange(422, "Cab Low Cut", "Hz", 20, 500, 20),
    logRange(423, "Cab High Cut", "Hz", 2000, 20000, 20000),
    range(424, "Cab Mix", "%", 0, 100, 100, 0),
    range(900, "Output Level", "dB", -24, 24, 0, 1),
};

// Members j of effect slot k, id 1000 + 16 k + j.
constexpr std::array kEffectSlotRows = {
    catalogueList(0, "Type", ParamTexts::FxTypes, 32),
    toggle(1, "On", false),
    range(2, "Mix", "%", 0, 100, 100, 0),
    range(3, "P1", "", 0, 10, 5, 1),
    range(4, "P2", "", 0, 10, 5, 1),
    range(5, "P3", "", 0, 10, 5, 1),
    range(6, "P4", "", 0, 10, 5, 1),
    range(7, "P5", "", 0, 10, 5, 1),
    range(8, "P6", "", 0, 10, 5, 1),
};

// Id ranges (first, last; a negative first marks a slot group at -first)
// in the order of the processor's value table, and in the order of the
// state stream. The stream differs only in where 403-405 stand, which
// older streams fixed; both orders are part of stored data.
struct IdRange {
    // For a group `last` is not read: the entry stands for kParamGroupSlots times
    // kParamGroupMembers, 72 positions.
    std::int32_t first, last;
};
constexpr IdRange kCaptureGroup = {-kFirstCaptureSlotParam, 0};
constexpr IdRange kEffectGroup = {-kFirstEffectSlotParam, 0};
// Slots are running counts: 200-203 take 0-3, 300-309 take 4-13, 400-405 take 14-19, 900 takes 20
// and the effect group 21-92. A range inserted in the middle would shift every later slot, so new
// ids belong at the end, as 425 and 426 do.
constexpr std::array<IdRange, 13> kSlotOrder = {{{200, 203},
                                                 {300, 309},
                                                 {400, 405},
                                                 {900, 900},
                                                 kEffectGroup,
                                                 {310, 317},
                                                 {406, 421},
                                                 {318, 326},
                                                 {422, 424},
                                                 {327, 327},
                                                 kCaptureGroup,
                                                 {425, 425},
                                                 {426, 426}}};
// Here 900 takes position 17 and the effect group 18-89, so 403-405 land at 90-92 while their
// slots are 17-19. From 310, at 93, both orders agree again.
constexpr std::array<IdRange, 14> kStreamOrder = {{{200, 203},
                                                   {300, 309},
                                                   {400, 402},
                                                   {900, 900},
                                                   kEffectGroup,
                                                   {403, 405},
                                                   {310, 317},
                                                   {406, 421},
                                                   {318, 326},
                                                   {422, 424},
                                                   {327, 327},
                                                   kCaptureGroup,
                                                   {425, 425},
                                                   {426, 426}}};

// Runs in constant evaluation, where a title beyond the 32 characters of ParamTitle is a compile
// error. An empty prefix adds no space; "NAM 3" and "Bass" give "NAM 3 Bass".
constexpr ParamTitle makeTitle(std::string_view prefix, std::string_view title) {
    ParamTitle out;
    for (char c : prefix) out.text[out.length++] = c;
    if (!prefix.empty()) out.text[out.length++] = ' ';
    for (char c : title) out.text[out.length++] = c;
    return out;
}

// The named law of a continuous range; every range of the table has one.
struct NamedLaw {
    ParamLaw law;
    double minimum, maximum;
    ParamValueMap toPlain, toNormalized;
};
// Keyed by law and both bounds, so Linear and AmpKnob over 0..10 need an entry each although they
// share functions. The bounds repeat the ones written into those functions; changing either side
// alone would make the table disagree with its conversions.
constexpr std::array<NamedLaw, 8> kNamedLaws = {{
    {ParamLaw::Linear, -24, 24, gainDbFromNormalized, gainDbToNormalized},
    {ParamLaw::Linear, -96, 0, thresholdDbFromNormalized, thresholdDbToNormalized},
    {ParamLaw::Linear, 0, 100, percentFromNormalized, percentToNormalized},
    {ParamLaw::Linear, 0, 10, tenthsFromNormalized, tenthsToNormalized},
    {ParamLaw::AmpKnob, 0, 10, tenthsFromNormalized, tenthsToNormalized},
    {ParamLaw::Log, 5, 2000, releaseMsFromNormalized, releaseMsToNormalized},
    {ParamLaw::Log, 20, 500, lowCutHzFromNormalized, lowCutHzToNormalized},
    {ParamLaw::Log, 2000, 20000, highCutHzFromNormalized, highCutHzToNormalized},
}};

constexpr ParamDef defOf(const Row& row, std::int32_t id, std::string_view prefix) {
    ParamDef def;
    def.id = id;
    def.title = makeTitle(prefix, row.title);
    def.unit = row.unit;
    def.law = row.law;
    def.minimum = row.minimum;
    def.maximum = row.maximum;
    def.defaultPlain = row.defaultPlain;
    def.stepCount = row.stepCount;
    def.precision = row.precision;
    def.flags = row.flags;
    def.texts = row.texts;
    def.entries = row.entries;
    def.mic = row.mic;
    def.selector = row.selector;
    // Exact comparison of doubles is enough, as both sides are written as the same whole numbers.
    // Toggles, lists, selectors and switches match no entry and keep null maps.
    for (const NamedLaw& law : kNamedLaws)
        if (law.law == row.law && law.minimum == row.minimum && law.maximum == row.maximum) {
            def.toPlain = law.toPlain;
            def.toNormalized = law.toNormalized;
        }
    return def;
}

constexpr std::string_view kCapturePrefixes[] = {"NAM 1", "NAM 2", "NAM 3", "NAM 4",
                                                 "NAM 5", "NAM 6", "NAM 7", "NAM 8"};
constexpr std::string_view kEffectPrefixes[] = {"Pre 1",  "Pre 2",  "Pre 3",  "Pre 4",
                                                "Post 1", "Post 2", "Post 3", "Post 4"};

// Counts positions until the id turns up, and gives -1 when no range holds it. For id 1017 in
// kSlotOrder, 21 positions precede the effect group, its first slot adds 9 and member 0 of the
// second one more, so the result is 31. Ids in the gaps of the stride, such as 1009 to 1015, use
// up no position.
template <std::size_t N>
constexpr std::int16_t positionIn(const std::array<IdRange, N>& order, std::int32_t id) {
    std::int16_t position = 0;
    for (const IdRange& r : order) {
        if (r.first < 0) {
            for (std::int32_t g = 0; g < kParamGroupSlots; ++g)
                for (std::int32_t j = 0; j < kParamGroupMembers; ++j, ++position)
                    if (-r.first + kParamGroupStride * g + j == id) return position;
        } else {
            for (std::int32_t i = r.first; i <= r.last; ++i, ++position)
                if (i == id) return position;
        }
    }
    return -1;
}

// The order of the calls below is the host's listing order. The rows must come to kParamCount, 4 +
// 72 + 28 + 28 + 72 = 204: one more would write past the array, which constant evaluation refuses,
// and one fewer would leave an id of -1, which buildIndex cannot use as an index.
constexpr std::array<ParamDef, kParamCount> buildDefs() {
    std::array<ParamDef, kParamCount> defs{};
    std::size_t n = 0;
    const auto addRows = [&](const auto& rows) {
        for (const Row& row : rows) defs[n++] = defOf(row, row.id, "");
    };
    const auto addGroups = [&](const auto& rows, std::int32_t base, const std::string_view* prefixes) {
        for (std::int32_t g = 0; g < kParamGroupSlots; ++g)
            for (const Row& row : rows) defs[n++] = defOf(row, base + kParamGroupStride * g + row.id, prefixes[g]);
    };
    addRows(kInputRows);
    addGroups(kCaptureSlotRows, kFirstCaptureSlotParam, kCapturePrefixes);
    addRows(kAmpRows);
    addRows(kCabRows);
    addGroups(kEffectSlotRows, kFirstEffectSlotParam, kEffectPrefixes);
    // Both positions depend on the id alone, so rows can be listed in another order without moving
    // a stored value.
    for (ParamDef& def : defs) {
        def.slot = positionIn(kSlotOrder, def.id);
        def.streamPosition = positionIn(kStreamOrder, def.id);
    }
    return defs;
}

// Constant-initialised, so it is ready before any static constructor runs, and pointers into it
// stay valid for the whole run.
constexpr std::array<ParamDef, kParamCount> kDefs = buildDefs();

// 1000 + 16 * 8 - 1 = 1127, the end of the last stride. The last defined id is 1120, so 1121 to
// 1127 hold -1 in kIndex.
constexpr std::int32_t kLastAudioId = kFirstEffectSlotParam + kParamGroupStride * kParamGroupSlots - 1;

// Index into kDefs by id, -1 for ids without a definition.
constexpr std::array<std::int16_t, kLastAudioId + 1> buildIndex() {
    std::array<std::int16_t, kLastAudioId + 1> index{};
    for (auto& i : index) i = -1;
    for (std::size_t k = 0; k < kDefs.size(); ++k) index[static_cast<std::size_t>(kDefs[k].id)] = static_cast<std::int16_t>(k);
    return index;
}

constexpr std::array<std::int16_t, kLastAudioId + 1> kIndex = buildIndex();

constexpr bool everySlotAndPositionOnce() {
    std::array<bool, kParamCount> slots{}, positions{};
    for (const ParamDef& def : kDefs) {
        // The tests for -1 come first because the same values index the arrays next. With
        // kParamCount definitions and no repeat, no slot or position can be left over.
        if (def.slot < 0 || def.streamPosition < 0 || slots[def.slot] || positions[def.streamPosition]) return false;
        slots[def.slot] = positions[def.streamPosition] = true;
    }
    return true;
}
static_assert(everySlotAndPositionOnce(), "slots and stream positions are each a permutation of the table");

constexpr bool everyRangeHasItsLaw() {
    for (const ParamDef& def : kDefs) {
        const bool continuous =
            def.law == ParamLaw::Linear || def.law == ParamLaw::Log || def.law == ParamLaw::AmpKnob;
        // Works in both directions: a continuous range without its two maps fails, and so does a
        // discrete parameter that has them.
        if (continuous != (def.toPlain != nullptr && def.toNormalized != nullptr)) return false;
    }
    return true;
}
// Under AddressSanitizer a function's address is no constant expression;
// the plain build, which compiles the same table, checks it.
#ifndef __SANITIZE_ADDRESS__
static_assert(everyRangeHasItsLaw(), "every continuous range has a named law");
#endif

}  // namespace

const std::array<ParamDef, kParamCount>& paramDefs() { return kDefs; }

const ParamDef* findParamDef(std::int32_t id) {
    // Must precede the look-up, as the MIDI proxy ids from 2000 lie beyond the end of kIndex.
    // Within it, host-only ids such as 102 and stride gaps such as 509 to 515 hold -1 and give
    // null.
    if (id < 0 || id > kLastAudioId) return nullptr;
    const std::int16_t k = kIndex[static_cast<std::size_t>(id)];
    return k < 0 ? nullptr : &kDefs[static_cast<std::size_t>(k)];
}

std::int32_t paramSlot(std::int32_t id) {
    const ParamDef* def = findParamDef(id);
    return def ? def->slot : -1;
}

// Computes from the definition's own bounds, without calling toNormalized. Gate Release gives
// ln(100 / 5) / ln(2000 / 5) = ln 20 / ln 400 = 0.5.
double defaultNormalized(const ParamDef& def) {
    switch (def.law) {
        case ParamLaw::Log:
            return std::log(def.defaultPlain / def.minimum) / std::log(def.maximum / def.minimum);
        case ParamLaw::Toggle:
        case ParamLaw::Selector:
            // Already normalised: 0 or 1 for a toggle, a place in 0..1 for a selector.
            return def.defaultPlain;
        case ParamLaw::List:
        case ParamLaw::AmpSwitch:
            // The default is an entry index: Cab IR gives 3 / 15 = 0.2. The test avoids 0 / 0 for
            // a list of a single entry.
            return def.stepCount == 0 ? 0.0 : def.defaultPlain / def.stepCount;
        case ParamLaw::Linear:
        case ParamLaw::AmpKnob:
            break;
    }
    // Gate Threshold gives (-60 + 96) / 96 = 0.375.
    return (def.defaultPlain - def.minimum) / (def.maximum - def.minimum);
}

}  // namespace OlvarenVesh
