#pragma once

#include <cmath>

namespace OlvarenVesh {

// The chain's output curve: identity up to 1 in magnitude, then
// 1 + tanh(|x| - 1), so finite samples stay below 2. Infinity becomes 0;
// NaN fails the magnitude test and passes unchanged.
inline float softClipSample(float x) {
    const float magnitude = std::fabs(x);
    if (!(magnitude > 1.0f)) return x;
    if (std::isinf(x)) return 0.0f;
    const float shaped = 1.0f + std::tanh(magnitude - 1.0f);
    return x < 0.0f ? -shaped : shaped;
}

// Blends the soft clip in or out: fade moves towards target (0 or 1) by at
// most step per sample. Fully on, every sample is clipped; fully off with a
// target of 0, the block is left unchanged.
void applySoftClip(float* samples, int count, float& fade, float target, float step);

}  // namespace OlvarenVesh
