#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/amp/params/amp_param_model.h"

namespace OlvarenVesh {

// The "json" attribute of the VeshAmpMemory message: remembered knob values
// per channel id, and the channel the sender selects right after:
// {"channels": {id: [12 numbers]}, "target": id}, compact.
std::string writeAmpMemoryMessage(const std::map<std::string, std::array<float, kAmpSlotKnobs>>& channels,
                                  const std::string& target);

// Stores the values of every named installed channel other than
// `currentSlot` (whose values live in the parameters). Ids that name no slot
// and entries that are not arrays of at least 12 elements are ignored; an
// element that is not a number reads as 0.5. False when the text is not
// such an object. `target` (may be null) receives the "target" id.
bool applyAmpMemoryMessage(const AmpParamModel& model, std::string_view json, int currentSlot,
                           AmpMemory& memory, std::string* target);

}  // namespace OlvarenVesh
