#pragma once

// The "sections" object of a preset document: reading it over a base sound
// and writing a sound back, with the "input" and "output" sections.

#include <nlohmann/json.hpp>

#include "plugin/presets/preset_state.h"

namespace OlvarenVesh {

// Reads the sections in a fixed order over a copy of base; a section that is
// absent or of another type leaves the base's values.
PresetLoad readPresetSections(const nlohmann::json& document, const PresetState& base,
                              const AmpSectionContext& context);
// keptAmpSection, when an object, is written as "amp" unchanged.
nlohmann::json writePresetSections(const PresetState& state, const AmpSectionContext& context,
                                   const nlohmann::json& keptAmpSection);

void readInputSection(const nlohmann::json& input, PresetLoad& load, const AmpSectionContext& context);
nlohmann::json writeInputSection(const PresetState& state);

// The document's "revision" as a number: a JSON number, or a text that is
// one whole decimal number. False for anything else.
bool presetRevision(const nlohmann::json& document, double& revision);

}  // namespace OlvarenVesh
