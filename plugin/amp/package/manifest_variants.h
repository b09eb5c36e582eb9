#pragma once

#include <string>

#include "plugin/amp/package/manifest.h"

namespace OlvarenVesh::veshamp {

// Checks the variants of one channel against the manifest's switches and
// sets the channel's selector mask: the switches whose every option has a
// variant for every combination of the others. Messages start with
// "channel \"id\": ".
bool validateChannelVariants(const AmpManifest& manifest, ManifestChannel& channel,
                             std::string* message);

// Index of the first variant of the channel matching the switch positions on
// every selector switch, -1 when none does. Positions beyond count read as 0,
// and each position is clamped to the switch's options.
int findVariantForSwitches(const AmpManifest& manifest, const ManifestChannel& channel,
                           const int* positions, int count);

}  // namespace OlvarenVesh::veshamp
