/*
 * Multiplies a buffer in place by a constant or linearly moving gain.
 */
#include "plugin/processor/gain_ramp_math.h"

namespace OlvarenVesh {

void applyGainRamp(float* buffer, std::int32_t n, float from, float to) {
    if (!buffer || n < 1) return;
    if (from == 1.0f && to == 1.0f) return;
    if (from == to) {
        for (std::int32_t i = 0; i < n; ++i) buffer[i] *= to;
        return;
    }
    // From 0 to 1 over four samples the gains are 0.25, 0.5, 0.75 and 1.
    const float step = (to - from) / static_cast<float>(n);
    float g = from;
    for (std::int32_t i = 0; i < n; ++i) {
        g += step;
        buffer[i] *= g;
    }
}

}  // namespace OlvarenVesh
