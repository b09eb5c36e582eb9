/*
 * Keeps a channel's knobs moving in sub-blocks. aim() only changes a target, so start() must
 * follow to derive the steps; each openBlock() then computes the end values and closeBlock()
 * commits them.
 */
#include "engine/amp/knob_ramp.h"

#include <algorithm>

namespace vesh {

bool KnobRamp::aim(int i, float position) {
    const float t = offset[i] + position * scale[i];
    if (t == target[i]) return false;
    target[i] = t;
    return true;
}

void KnobRamp::start(int length) {
    const float l = static_cast<float>(length);
    for (int i = 0; i < count; ++i) step[i] = (target[i] - current[i]) / l;
    remaining = length;
}

void KnobRamp::settle() {
    for (int i = 0; i < count; ++i) current[i] = next[i] = target[i];
    remaining = 0;
}

void KnobRamp::openBlock(int k) {
    if (blockOpen) return;
    blockOpen = true;
    inBlock = remaining > 0;
    if (!inBlock) return;
    const bool ends = remaining <= k;
    const float steps = static_cast<float>(k);
    // The last sub-block takes the target itself, so rounding in step leaves no residue: 20
    // samples left with k = 32 ends exactly there.
    for (int i = 0; i < count; ++i) next[i] = ends ? target[i] : current[i] + steps * step[i];
}

void KnobRamp::closeBlock(int k) {
    if (!blockOpen) return;
    blockOpen = false;
    if (!inBlock) return;
    std::copy(next, next + count, current);
    inBlock = false;
    remaining = std::max(0, remaining - k);
}

}  // namespace vesh
