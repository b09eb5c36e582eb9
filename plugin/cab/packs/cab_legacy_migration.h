#pragma once

// Selections of states and presets before version 9: four values
// (position, distance, sideways, preamp) over a pack's legacy index, and
// their conversion into the five current selector values.

#include <array>
#include <cstdint>
#include <string>

#include "plugin/cab/packs/cab_pack_cache.h"

namespace vesh::dsp {

using LegacyCabValues = std::array<float, 4>;  // position, distance, sideways, preamp

struct LegacyCabSelection {
    bool found = false;  // a legacy file exists for the result
    std::string position;
    double distance = 0;
    double sideways = 0;
    std::string preamp;
};

LegacyCabSelection resolveLegacySelection(const CabPack& pack, const LegacyCabValues& values);

// Writes the five values that play the file the old values played; true
// only when they play exactly that one file.
bool migrateCabSelection(int32_t code, const LegacyCabValues& legacy, CabSelectorValues& values);

}  // namespace vesh::dsp
