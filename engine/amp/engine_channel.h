#pragma once

#include "engine/amp/engine_modes.h"
#include "engine/amp/knob_ramp.h"
#include "engine/model/channel_info.h"

namespace vesh {

class ParametricWaveNet;
struct ModelInfo;

// What AmpEngine::slotAt() shows of one slot: a channel's head, knob state
// and read-only views of its eco and hq models. The engine owns the models;
// the views are valid until the slot is replaced.
struct EngineChannel {
    ChannelInfo head;
    KnobRamp knobs;
    float inputGain[2] = {1.0f, 1.0f};
    // The channel stands in for one whose load failed: selecting it keeps
    // the current amp playing.
    bool failed = false;
    // Indexed by qualityIndex(); null when absent.
    const ParametricWaveNet* models[2] = {};
    // Kept only while channel export is enabled at build time.
    const ModelInfo* modelInfo[2] = {};
};

struct EngineStatus {
    KernelMode kernelMode = KernelMode::Generic;
    bool modeSwitching = false;
    bool fusedKernel = false;
};

}  // namespace vesh
