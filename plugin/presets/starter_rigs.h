#pragma once

#include <filesystem>

namespace OlvarenVesh {

// The file in the user root that records a finished seeding.
inline constexpr const char* kStarterRigsMarker = ".starter-rigs-1";
inline constexpr const char* kStarterRigsMarkerText =
    "OlvarenVesh starter rigs seeded once; delete this file to get them back.\n";

// Copies the preset files of `source` into <user root>/Starter Rigs once per
// user root: the marker file stops every later call, so a starter preset the
// user deleted stays deleted until the marker goes. Existing files are never
// overwritten. Answers the number of presets copied, or -1 when nothing was
// done (no paths, no source folder, the marker is there or cannot be
// checked, the source holds no preset file, or the folder cannot be made).
// A source without preset files writes no marker, so a later release that
// brings some still seeds them.
int seedStarterRigs(const std::filesystem::path& userRoot, const std::filesystem::path& source);

}  // namespace OlvarenVesh
