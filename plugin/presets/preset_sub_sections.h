#pragma once

// The section readers and writers the frame calls for the effect slots, the
// amp, the cabinet and the capture chain. They hold only the least that the
// frame relies on so far; each section fills in its own rules.

#include <nlohmann/json.hpp>

#include "plugin/presets/preset_state.h"

namespace OlvarenVesh {

void readFxSection(const nlohmann::json& slots, int firstSlot, int slotCount, PresetLoad& load,
                   const AmpSectionContext& context);
nlohmann::json writeFxSection(const PresetState& state, int firstSlot, int slotCount);

void readAmpSection(const nlohmann::json& amp, PresetLoad& load, const AmpSectionContext& context);
// Null when the state's channel names no usable amp slot.
nlohmann::json writeAmpSection(const PresetState& state, const AmpSectionContext& context);

void readCabSection(const nlohmann::json& cab, PresetLoad& load, const AmpSectionContext& context, int revision);
nlohmann::json writeCabSection(const PresetState& state);

// Reading always replaces the chain: an empty object leaves none.
void readChainSection(const nlohmann::json& chain, PresetLoad& load, const AmpSectionContext& context);
nlohmann::json writeChainSection(const PresetState& state);

}  // namespace OlvarenVesh
