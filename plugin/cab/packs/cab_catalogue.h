#pragma once

// The catalogue of cabinet sources, codes 0..15: five built-in sources
// (codes 5..9) and the microphone IR packs under <IR folder>/mic_position.
// One catalogue per IR folder path text, built on first request and kept,
// unchanged, for the life of the process.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/cab/packs/pack_manifest.h"

namespace vesh::dsp {

enum CabSourceKind : int32_t {
    kCabFilePack = 0,
    kCabGenerated = 1,
    kCabAlwaysAvailable = 2,
};

struct CabPackInfo {
    int32_t code = -1;
    std::string name;  // UTF-8
    int32_t kind = kCabAlwaysAvailable;
    int32_t synthIndex = 0;         // generated-file index (cabSynthFile)
    std::filesystem::path folder;   // <IR folder>/mic_position/<pack folder>; empty for built-ins
    CabPackManifest manifest;       // without error; default for built-ins
};

struct CabCatalogue {
    std::vector<CabPackInfo> packs;  // ascending code, codes unique
    std::array<int32_t, 16> codeIndex{};  // position in packs per code, -1 when free
    std::vector<CabMicInfo> mics;   // root microphone list
    std::vector<std::string> warnings;  // UTF-8, in scan order

    // The entry of a code, null for a free code or one outside 0..15.
    const CabPackInfo* entryFor(int32_t code) const;
};

// File name below <IR folder>/synth of a generated-file index; empty for
// index 0 (the built-in filter IR, no file) and for unknown indices.
std::string cabSynthFile(int32_t synthIndex);

// Scans an IR folder; only cabCatalogue calls it (tests too).
CabCatalogue buildCabCatalogue(const std::filesystem::path& irFolder);

// The cached catalogue of a folder path, compared as exact text; built under
// the catalogue mutex on the first request.
const CabCatalogue& cabCatalogue(const std::filesystem::path& irFolder);

// cabCatalogue of OlvarenVesh::irDir(), asked for again at every call.
const CabCatalogue& defaultCabCatalogue();

}  // namespace vesh::dsp
