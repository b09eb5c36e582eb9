#pragma once

#include <nlohmann/json.hpp>

#include "plugin/presets/preset_state.h"

namespace OlvarenVesh {

// The "amp" section names the amp by package id (or, for an amp built from
// model pairs, by its amp key), its channel, switches and knobs by id and
// name, so it survives a reinstalled or changed package. An amp that is not
// installed leaves parameters 300-317 and the knob memory as they were and
// keeps the section whole in the load, to be written back unchanged.
void readAmpSection(const nlohmann::json& amp, PresetLoad& load, const AmpSectionContext& context);

// Null when no usable amp slot is selected or its slot names no amp group.
nlohmann::json writeAmpSection(const PresetState& state, const AmpSectionContext& context);

}  // namespace OlvarenVesh
