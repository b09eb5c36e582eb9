#pragma once

#include <algorithm>
#include <cmath>

namespace OlvarenVesh {

// A normalised value limited to 0..1, with a NaN as 0: every preset reader
// and writer stores and writes values only in this range.
inline double clampToUnit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

}  // namespace OlvarenVesh
