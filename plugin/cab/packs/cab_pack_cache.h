#pragma once

// The loaded packs: one CabPack per file-pack code of the default catalogue,
// built on first request (both indexes and the summary lists the editor
// shows) and kept, unchanged, for the life of the process.

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/cab/packs/cab_pack_index.h"
#include "plugin/cab/packs/legacy_cab_index.h"

namespace vesh::dsp {

struct CabPackLine {
    int32_t position = -1;  // into the summary's positions
    int32_t mic = -1;       // into the summary's mics
    int32_t preamp = -1;    // into the summary's preamps
    std::vector<double> offsets;    // union over the rows, ascending
    std::vector<double> distances;  // one per row, ascending
};

struct CabPackSummary {
    bool hasLines = false;
    int32_t fileCount = 0;
    std::vector<std::string> positions;
    std::vector<std::string> mics;  // display names
    std::vector<std::string> preamps;
    std::vector<CabPackLine> lines;  // one per grid entry
};

// The legacy index's lists, each unique and ascending.
struct LegacyCabGrid {
    bool hasEntries = false;
    std::vector<std::string> positions;
    std::vector<double> distances;
    std::vector<double> sideways;
    std::vector<std::string> preamps;  // alias targets included
};

struct CabPack {
    CabPackSummary summary;
    CabPackIndex index;
    LegacyCabGrid legacyGrid;
    LegacyCabIndex legacy;
};

// Null for a code outside 0..15, a free code or one that is not a file pack.
// Takes the catalogue first, then the pack mutex: never both at once.
const CabPack* loadedCabPack(int32_t code);

// Whether the code can play now; generated cabinets look for their file at
// every call.
bool cabSourceAvailable(int32_t code);

}  // namespace vesh::dsp
