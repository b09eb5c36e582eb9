/*
 * Maps between normalized parameter values and list or switch positions, clamping out-of-range
 * input.
 */
#include "plugin/amp/params/param_conversions.h"

#include <algorithm>
#include <cmath>

namespace OlvarenVesh {

int normalizedToIndex(double v, int count) {
    if (count <= 1) return 0;
    if (std::isnan(v)) v = 0.0;
    v = std::clamp(v, 0.0, 1.0);
    // With count 4, 0.5 gives 2 and 1.0 gives 4, which the cap brings back to 3.
    const int index = static_cast<int>(std::trunc(static_cast<double>(count) * v));
    return std::min(index, count - 1);
}

double indexToNormalized(int index, int count) {
    if (count < 2) return 0.0;
    return static_cast<double>(std::clamp(index, 0, count - 1)) / static_cast<double>(count - 1);
}

float switchPositionToNormalized(int position) {
    return static_cast<float>(static_cast<double>(std::clamp(position, 0, 3)) * (1.0 / 3.0));
}

}  // namespace OlvarenVesh
