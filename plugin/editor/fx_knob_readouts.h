#pragma once

#include <array>

#include "plugin/fx/fx_types.h"

namespace OlvarenVesh {

// How the page turns an effect knob's normalised value v into the value the
// effect plays, so the knob shows it in its unit.
enum class FxReadoutLaw {
    Linear,  // minimum + v · (maximum - minimum)
    Log,     // minimum · (maximum / minimum)^v
    Toggle,  // on when v >= 0.5
    Steps,   // names[lround(v · (count - 1))]
    Bands,   // names[min(trunc(v · count), count - 1)]
};

struct FxKnobReadout {
    FxReadoutLaw law = FxReadoutLaw::Linear;
    double minimum = 0.0;
    double maximum = 100.0;
    const char* unit = "%";
    // Steps and Bands: the option names joined by '|'.
    const char* names = nullptr;
};

// The readout of knob `knob` of effect kind `type`, as the effect slot maps
// the knob onto its pedal; null for an unused knob or a code outside 1..7.
const FxKnobReadout* fxKnobReadout(int type, int knob);

}  // namespace OlvarenVesh
