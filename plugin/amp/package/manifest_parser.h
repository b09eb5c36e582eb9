#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugin/amp/package/manifest.h"

namespace OlvarenVesh::veshamp {

// Validates a "vesh.amp/1" manifest into the record, including the scope and
// selector masks of every channel. On failure the message says which rule
// failed first (it names no file) and the record holds what was filled so
// far. Never throws.
bool parseManifestText(std::string_view text, AmpManifest& manifest, std::string* message);
bool parseManifest(const nlohmann::json& document, AmpManifest& manifest, std::string* message);

}  // namespace OlvarenVesh::veshamp
