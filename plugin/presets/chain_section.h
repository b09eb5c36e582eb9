#pragma once

#include <nlohmann/json.hpp>

#include "plugin/presets/preset_state.h"

namespace OlvarenVesh {

// Most captures a chain holds.
inline constexpr int kChainSlots = 8;

// The capture chain: "slots" in playing order (each a capture file reference
// with its slot settings), "amp_bypass" and a copy of the amp "quality".
// Reading always replaces the whole chain: every slot starts from the
// registered defaults and the captures fill slots 0, 1, ... in array order.
// An element without a capture "path" is dropped silently; past eight
// captures one warning is added and the rest is ignored. "quality" counts
// only when no installed amp was matched.
void readChainSection(const nlohmann::json& chain, PresetLoad& load, const AmpSectionContext& context);

// The captures in the state's chain order; entries without a capture are
// left out.
nlohmann::json writeChainSection(const PresetState& state);

}  // namespace OlvarenVesh
