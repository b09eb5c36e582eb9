#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vesh {

// Whether a model's WaveNet configuration has the one topology the fused
// network implements. Returns its channel count (3 or 8), with knobCount and
// film written; or 0 with the first failing feature in *why. Any pointer may
// be null. Never throws: a configuration that cannot be read is "malformed
// config".
int checkFusable(const nlohmann::json& config, int* knobCount, bool* film, std::string* why);

bool isFusable(const nlohmann::json& config, std::string* why);

// Whether the FiLM site `name` of a layer-array object is active. A boolean
// site counts as active with shift; an object site reads "active" (default
// false) and "shift" (default true). *shift is written only for an active
// site and only when shift is not null. A site whose members have the wrong
// JSON types counts as inactive here; checkFusable refuses it as malformed.
bool readFilmSite(const nlohmann::json& layerArray, const char* name, bool* shift);

}  // namespace vesh
