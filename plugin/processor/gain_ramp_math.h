#pragma once

#include <cmath>
#include <cstdint>

namespace OlvarenVesh {

// In place: a linear ramp from `from` to `to` across n samples (the first
// sample gets from + step, the last `to`); unity skips all work.
void applyGainRamp(float* buffer, std::int32_t n, float from, float to);

// One step of a fade towards target, at most `step`. Float steps must not
// leave a fade a hair short of its end, so within half a step it lands.
inline void stepToward(float& value, float target, float step) {
    const float d = target - value;
    value += d > step ? step : (d < -step ? -step : d);
    if (std::fabs(target - value) < 0.5f * step) value = target;
}

}  // namespace OlvarenVesh
