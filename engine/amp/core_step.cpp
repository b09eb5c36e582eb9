/*
 * Picks the core's next step length as the smallest limit in force.
 */
#include "engine/amp/core_step.h"

#include <algorithm>

namespace vesh {

int coreStepLength(const CoreStepLimits& s) {
    int k = std::min(s.coreBlock, s.left);
    if (s.fusedSteady) {
        // With a block of 512 and 100 ramp samples left, the step is 100.
        if (s.rampRemaining > 0) k = std::min(k, s.rampRemaining);
        return k;
    }
    if (s.rampRemaining > 0 || s.incomingRamps || s.switching) k = std::min(k, kRampSubBlock);
    if (s.switching) k = std::min(k, s.switchLeft);
    if (s.modeCrossfading) k = std::min({k, kRampSubBlock, s.modeLeft});
    return k;
}

}  // namespace vesh
