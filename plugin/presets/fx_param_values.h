#pragma once

#include <nlohmann/json.hpp>

#include "plugin/presets/fx_param_keys.h"

namespace OlvarenVesh {

// One effect parameter's stored form to its normalised value: true with
// `value` set when the JSON value has the kind's form (a number, a boolean,
// or one of the kind's names, byte for byte), false with `value` untouched
// otherwise. Numbers are clamped into the kind's range.
bool readFxParams(FxParamKind kind, const nlohmann::json& stored, double& value);

// The stored form of a normalised value; numbers pass through round6.
nlohmann::json writeFxParams(FxParamKind kind, double value);

}  // namespace OlvarenVesh
