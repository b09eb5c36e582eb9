#pragma once

// What the rest of the plug-in asks of the packs, by cabinet code: the
// summary lists, a description and labels of five selector values, and the
// values that select names and inches (presets).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/cab/packs/cab_pack_cache.h"

namespace vesh::dsp {

// The five selector values as presets hold them.
using CabPresetValues = std::array<double, 5>;

struct CabDescription {
    bool valid = false;
    std::string position;
    std::string mic;  // display name
    std::string preamp;
    double offset = 0;
    double distance = 0;
    double offsetLow = 0;
    double offsetHigh = 0;
    double distanceLow = 0;
    double distanceHigh = 0;
    int32_t rows = 0;
    bool fallback = false;
};

// The code's summary or grid, or a shared empty one when it has no file pack.
const CabPackSummary& cabPackFor(int32_t code);
const LegacyCabGrid& cabSelectorGrid(int32_t code);

CabDescription describeCabSelection(int32_t code, const CabSelectorValues& values);
// Selector 0 position, 1 mic name, 2 offset, 3 distance, else preamp; "--"
// when the code has no file pack or the values select nothing.
std::string cabSelectorLabel(int32_t code, int32_t selector, const CabSelectorValues& values);
std::string inchesLabel(double inches);  // "1.50 in"

// The values of the first entry of a mic token (any case) with that preamp
// (aliases apply), else of the mic's first entry.
bool cabKnobsForSelection(int32_t code, const std::string& micToken, const std::string& preamp, double offset,
                          double distance, CabPresetValues& values);

// Sets the values that the names select and keeps the others; an offset or
// distance that is not finite is absent. A name that is not found appends
// "<field> '<name>'" to `warnings` when given.
void cabKnobsFromNames(int32_t code, const std::string& position, const std::string& mic, const std::string& preamp,
                       double offset, double distance, CabPresetValues& values, std::vector<std::string>* warnings);
void matchSelectorName(CabPresetValues& values, std::vector<std::string>* warnings,
                       const std::vector<std::string>& names, const std::string& name, const char* field,
                       int32_t selector);

}  // namespace vesh::dsp
