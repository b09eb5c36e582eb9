/*
 * Holds the table that says how each effect knob's normalised value is shown, and looks entries up
 * by effect type and knob index. An entry names a law, a range, a unit and, for stepped knobs, the
 * option names. The hall reverb takes its names from kFxTypes, so its readout and its choice list
 * share one text.
 */
#include "plugin/editor/fx_knob_readouts.h"

#include "plugin/fx/fx_type_table.h"

namespace OlvarenVesh {

namespace {

using Law = FxReadoutLaw;

// The member defaults already describe a linear 0 to 100 % knob.
constexpr FxKnobReadout kPercent{};
constexpr FxKnobReadout kToggle{Law::Toggle, 0.0, 1.0, ""};
// The EQ knobs cover ±15 dB; its level knob ±15 dB of output gain.
constexpr FxKnobReadout kGainDb{Law::Linear, -15.0, 15.0, "dB"};

// Only the first count knobs are in use. The remaining array elements still hold the default
// percent readout, so count has to be checked before one is handed out.
struct KindReadouts {
    int type;
    int count;
    std::array<FxKnobReadout, kFxKnobs> knobs;
};

// Knob order as the effect slot hands the knobs to its pedal.
constexpr std::array<KindReadouts, 7> kReadouts{{
    {kFxTypeCompressor, 2, {kPercent, kPercent}},
    {kFxTypeEq, 6, {kGainDb, kGainDb, kGainDb, kGainDb, kGainDb, kGainDb}},
    {kFxTypeFlanger, 4, {FxKnobReadout{Law::Linear, 0.2, 8.0, "Hz"}, kPercent, kPercent, kToggle}},
    {kFxTypePhaser, 2, {FxKnobReadout{Law::Log, 0.6, 6.0, "Hz"}, kPercent}},
    {kFxTypeDelay, 6,
     {FxKnobReadout{Law::Linear, 20.0, 1200.0, "ms"}, FxKnobReadout{Law::Linear, 0.0, 88.0, "%"},
      FxKnobReadout{Law::Linear, 0.05, 6.0, "Hz"}, FxKnobReadout{Law::Linear, 0.0, 8.0, "ms"}, kToggle,
      FxKnobReadout{Law::Steps, 0.0, 5.0, "", "1/16T|1/16|1/8T|1/8|1/4|1/4T"}}},
    {kFxTypeSpringReverb, 2, {kPercent, kPercent}},
    {kFxTypeHallReverb, 3,
     {kPercent, kPercent, FxKnobReadout{Law::Bands, 0.0, 4.0, "", kFxTypes[kFxTypeHallReverb].choices[2]}}},
}};

}  // namespace

// The pointer refers to a constant table that lives as long as the program, so callers neither
// free nor copy it. Example: delay knob 0 at v = 0.5 reads 20 + 0.5 · 1180 = 610 ms, and knob 5 at
// v = 0.5 gives lround(2.5) = 3, the name "1/8".
const FxKnobReadout* fxKnobReadout(int type, int knob) {
    for (const KindReadouts& kind : kReadouts)
        if (kind.type == type) return knob >= 0 && knob < kind.count ? &kind.knobs[static_cast<std::size_t>(knob)] : nullptr;
    return nullptr;
}

}  // namespace OlvarenVesh
