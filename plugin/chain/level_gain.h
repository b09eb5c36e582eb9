#pragma once

#include <algorithm>
#include <cmath>

namespace OlvarenVesh {

// The gain of a chain level in dB, limited to -60 .. 40 dB.
inline float levelGain(double db) { return static_cast<float>(std::pow(10.0, std::clamp(db, -60.0, 40.0) / 20.0)); }

}  // namespace OlvarenVesh
