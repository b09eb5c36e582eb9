#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/presets/preset_state.h"

namespace OlvarenVesh {

inline constexpr const char* kPresetSchema = "vesh.preset/1";
// Layout revision of the sections this release writes.
inline constexpr int kPresetRevision = 4;

// The envelope fields the save command hands over.
struct PresetHeader {
    std::string name;
    std::string author;
    std::string created;  // "%Y-%m-%d"
    std::string version;  // of the plug-in that writes the file
    std::vector<std::string> tags;
};

// Whether a parsed document may be read as a preset: the envelope, the types
// of the sections and the members the readers key on. On the first failed
// check its message goes to `error` (when given); on success `error` is left
// as it was. The section values themselves are not checked: the readers
// fall back to defaults for what they cannot use.
bool validatePresetDocument(const nlohmann::json& document, std::string* error = nullptr);

// The whole document around a copy of `sections`; empty author, date and
// version are left out.
nlohmann::json buildPresetDocument(const PresetHeader& header, const nlohmann::json& sections);

// A copy of the sections whose cabinet microphone blocks, written before
// revision 4, are read with the older rules and written in the current form.
// A block naming a pack this machine's catalogue does not know is kept as it
// stands: rewriting it would replace the pack by the default cabinet for
// good. Warnings of the re-reading are dropped.
nlohmann::json migrateCabMicSections(const nlohmann::json& sections, int revision, const AmpSectionContext& context);

// Structural equality where numbers of any JSON number type match when
// |a - b| <= tolerance * max(1, |a|, |b|): absolute below 1, relative above.
bool jsonNearlyEqual(const nlohmann::json& a, const nlohmann::json& b, double tolerance);

}  // namespace OlvarenVesh
