/*
 * Multiplies samples by a ramping gain, then by a constant one; the ramp's state persists, so it
 * can span several blocks.
 */
#include "plugin/chain/gain_ramp.h"

#include <algorithm>

namespace OlvarenVesh {

void GainRamp::set(float gain) {
    current = gain;
    target = gain;
    step = 0.0f;
    remaining = 0;
}

void GainRamp::rampTo(float gain, int length) {
    // The comparison is with the target, so repeating a request does not restart a running ramp.
    if (gain == target) return;
    target = gain;
    remaining = std::max(length, 1);
    step = (target - current) / static_cast<float>(remaining);
}

void GainRamp::process(const float* in, float* out, int count) {
    int i = 0;
    for (; i < count && remaining > 0; ++i) {
        current += step;
        // Assigning the target removes the rounding error the repeated additions build up.
        if (--remaining == 0) current = target;
        out[i] = in[i] * current;
    }
    if (i >= count) return;
    if (current == 1.0f) {
        if (in != out) std::copy(in + i, in + count, out + i);
        return;
    }
    for (; i < count; ++i) out[i] = in[i] * current;
}

}  // namespace OlvarenVesh
