#pragma once

#include <nlohmann/json.hpp>

#include "plugin/presets/preset_state.h"

namespace OlvarenVesh {

// "fx_pre" (slots 0..3) and "fx_post" (slots 4..7): one object per slot,
// {"type", "on", "mix", "params"}, an empty slot as {"type": "empty"}.
// Entries beyond slotCount are ignored and missing ones empty their slot.
// An unknown type name empties the slot with a warning; every other value of
// the wrong form keeps the type's default silently.
void readFxSection(const nlohmann::json& slots, int firstSlot, int slotCount, PresetLoad& load,
                   const AmpSectionContext& context);
nlohmann::json writeFxSection(const PresetState& state, int firstSlot, int slotCount);

}  // namespace OlvarenVesh
