#pragma once

#include <string>
#include <vector>

#include "plugin/amp/catalogue/amp_catalogue.h"
#include "plugin/presets/preset_state.h"

namespace OlvarenVesh {

// The "json" of the amp-memory message a preset apply sends before the amp
// channel moves: {"channels":{"<id>":[12 knob values],...},"target":"<id>"}
// for the channels the preset read; compact, invalid UTF-8 replaced.
std::string ampMemoryPayload(const PresetLoad& load, const std::vector<AmpChannel>& channels);

}  // namespace OlvarenVesh
