#pragma once

#include <string>
#include <string_view>

#include "plugin/amp/params/amp_memory.h"
#include "plugin/amp/params/amp_param_model.h"

namespace OlvarenVesh {

// Switch positions per installed package, as compact JSON:
// {"packages": [{"package_id", "switches": {switch id: option id}, "version"}]}
// in group order, followed by the entries of `carried` (a JSON array of the
// entries whose packages were not installed at the last restore).
std::string writeAmpStateJson(const AmpParamModel& model, const AmpMemory& memory, int activeSlot,
                              const float* switchValues, std::string_view carried);

// Restores every group's switch positions: from the JSON for state version 5
// and later, else from the legacy option indices (may be null) or the
// defaults. `values` are the 4 restored switch parameters and may be
// rewritten. Entries of packages that are not installed go to `carried`
// (may be null) for the next save.
void readAmpStateJson(const AmpParamModel& model, int version, std::string_view text, int activeSlot,
                      const int* legacyOptions, float* values, AmpMemory& memory, std::string* carried);

// "package_id version" (or the package_id alone) for a stored package
// channel id "package_id/channel" that is not installed; empty for an id
// without a package part.
std::string missingPackageLabel(std::string_view storedChannelId, std::string_view carried);

}  // namespace OlvarenVesh
