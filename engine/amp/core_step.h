#pragma once

namespace vesh {

// Core samples per step while knobs ramp, models crossfade or modes fade.
constexpr int kRampSubBlock = 32;

// What bounds the core's next step.
struct CoreStepLimits {
    int coreBlock = 512;
    // Samples left of the call.
    int left = 0;
    // The fused kernel alone plays, no switch of any kind running: it ramps
    // its knobs over a whole step, so a step only has to end with the ramp.
    bool fusedSteady = false;
    int rampRemaining = 0;
    bool incomingRamps = false;
    bool switching = false;
    int switchLeft = 0;
    bool modeCrossfading = false;
    int modeLeft = 0;
};

int coreStepLength(const CoreStepLimits& s);

}  // namespace vesh
