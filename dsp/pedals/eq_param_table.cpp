/*
 * Generates the EQ's parameter descriptors by stamping six field templates onto each band.
 * buildEqParamTable prints the numbered texts into the table's own arrays and points the records
 * at them; eqParamTable builds one shared instance and hands out a reference to it.
 */
#include "dsp/pedals/eq_param_table.h"

#include <cstdio>

namespace vesh::dsp::detail {

namespace {

// The order must match EqBandType, because the rounded parameter value is used as the type number.
constexpr const char* kTypeChoices[] = {"Bell",      "Low Shelf", "High Shelf", "Low Cut", "High Cut",
                                        "Notch",     "Band Pass", "Tilt Shelf", "Allpass"};
constexpr const char* kSlopeChoices[] = {"6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct", "96 dB/oct"};

struct FieldTemplate {
    const char* id;
    const char* name;
    float defaultValue;
    double minValue;
    double maxValue;
    const char* unit;
    ParamKind kind;
    int choiceCount;
    const char* const* choices;
};

// The row order must match the Field enum of EqPedal. Defaults are normalised while the limits are
// in units: q 0.453 on the logarithmic range 0.025 to 40 is about 0.707.
constexpr FieldTemplate kFields[6] = {
    {"enable", "Enable", 0.0f, 0.0, 1.0, "", ParamKind::Toggle, 0, nullptr},
    {"type", "Type", 0.0f, 0.0, 8.0, "", ParamKind::Choice, 9, kTypeChoices},
    {"freq", "Freq", 0.5f, 20.0, 20000.0, "Hz", ParamKind::Logarithmic, 0, nullptr},
    {"gain", "Gain", 0.5f, -30.0, 30.0, "dB", ParamKind::Linear, 0, nullptr},
    {"q", "Q", 0.453f, 0.025, 40.0, "", ParamKind::Logarithmic, 0, nullptr},
    {"slope", "Slope", 0.0f, 0.0, 4.0, "", ParamKind::Choice, 5, kSlopeChoices},
};

}  // namespace

void buildEqParamTable(EqParamTable& table) {
    for (int band = 0; band < kEqBands; ++band) {
        for (int field = 0; field < 6; ++field) {
            const int i = band * 6 + field;
            const FieldTemplate& f = kFields[field];
            // The longest results, "band8_enable" and "Band 8 Enable", take 13 and 14 bytes with
            // the terminator, within the 16 and 20 available. Longer texts would be cut off
            // silently.
            std::snprintf(table.ids[i], sizeof table.ids[i], "band%d_%s", band + 1, f.id);
            std::snprintf(table.names[i], sizeof table.names[i], "Band %d %s", band + 1, f.name);
            table.params[i] = ParamInfo{table.ids[i], table.names[i], f.defaultValue, f.minValue, f.maxValue,
                                        f.unit,       f.kind,          f.choiceCount,  f.choices};
        }
    }
}

const EqParamTable& eqParamTable() {
    // Built in place: the records point into the table's own text arrays,
    // so it must never be copied.
    struct Built {
        EqParamTable table{};
        Built() { buildEqParamTable(table); }
    };
    static const Built built;
    return built.table;
}

}  // namespace vesh::dsp::detail
