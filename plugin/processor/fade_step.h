#pragma once

#include <cmath>

namespace OlvarenVesh {

// One step of a fade towards target, at most `step`. Float steps must not
// leave a fade a hair short of its end, so within half a step it lands.
inline void stepToward(float& value, float target, float step) {
    const float d = target - value;
    value += d > step ? step : (d < -step ? -step : d);
    if (std::fabs(target - value) < 0.5f * step) value = target;
}

}  // namespace OlvarenVesh
