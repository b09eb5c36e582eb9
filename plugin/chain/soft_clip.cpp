/*
 * Applies the output curve to a block in place, blended by a fade that the caller keeps between
 * blocks.
 */
#include "plugin/chain/soft_clip.h"

#include <algorithm>

#include "plugin/chain/raised_cosine.h"

namespace OlvarenVesh {

void applySoftClip(float* samples, int count, float& fade, float target, float step) {
    if (fade == 1.0f && target == 1.0f) {
        for (int i = 0; i < count; ++i) samples[i] = softClipSample(samples[i]);
        return;
    }
    if (fade == 0.0f && target == 0.0f) return;
    for (int i = 0; i < count; ++i) {
        // The clamp ends exactly on the target, which lets the equality tests above take over from
        // the next block.
        fade += std::clamp(target - fade, -step, step);
        const float w = static_cast<float>(raisedCosine(fade));
        const float x = samples[i];
        samples[i] = x + w * (softClipSample(x) - x);
    }
}

}  // namespace OlvarenVesh
