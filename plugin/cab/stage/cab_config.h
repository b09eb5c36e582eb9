#pragma once

// The settings a cabinet build starts from. Compared as a whole to decide
// whether anything changed since the last build.

#include <array>
#include <cstdint>

namespace OlvarenVesh {

// One microphone's selection.
struct CabMicSel {
    int32_t code = -1;                  // cabinet code 0..15, -1 for none
    std::array<float, 5> selectors{};   // only for a file pack, else zeros
    uint64_t userIrSerial = 0;          // only for the "User IR" source

    bool operator==(const CabMicSel&) const = default;
};

struct CabConfig {
    CabMicSel mic1;
    bool mic1Invert = false;
    bool mic2On = false;
    CabMicSel mic2;            // default while microphone 2 is off
    bool mic2Invert = false;
    bool roomOn = false;
    int32_t roomType = 0;      // 0 while the room is off
    float roomSize = 0;        // room types other than 1
    uint64_t roomIrSerial = 0; // room type 1
    float roomPredelayMs = 0;  // 0..100
    bool roomInvert = false;
    // Only while microphone 2 or the room is on: a single microphone plays
    // at its own level, which then is no part of the build.
    float mic1Level = 0;
    float mic2Level = 0;
    float roomLevel = 0;
    bool preferFast = false;

    bool operator==(const CabConfig&) const = default;
};

}  // namespace OlvarenVesh
