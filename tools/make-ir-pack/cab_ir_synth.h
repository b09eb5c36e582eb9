#pragma once

// Synthetic but plausible cabinet impulse responses: a few decaying
// resonances of a speaker in a box plus a short cone transient. The seed
// fixes the cabinet; distance and offset shape it deterministically, so the
// IRs of one cabinet change smoothly over the grid and blend sensibly.

#include <cstdint>
#include <vector>

namespace vesh::irpack {

struct CabIrShape {
    uint64_t seed = 1;
    double distanceIn = 1.0;  // mic to cone: delays the onset at 343 m/s
    double offsetIn = 0.0;    // from the cone centre: less treble further out
    int sampleRate = 48000;
    double lengthMs = 0.0;    // 0: chosen from the seed, 20..50 ms
    double darkness = 0.0;    // 0..1, extra treble loss for darker cabinets
};

std::vector<double> synthCabIr(const CabIrShape& shape);

// Onset of an IR at that distance in samples.
double onsetSamples(double distanceIn, int sampleRate);

}  // namespace vesh::irpack
