#pragma once

#include <memory>

#include "engine/model/model_info.h"
#include "engine/model/parametric_wavenet.h"

namespace vesh {

constexpr int kEngineMaxKnobs = 16;

// One engine slot: a channel's eco and hq models with the channel's knob
// state. Knob values are network inputs (offset + position * scale); every
// knob of a channel ramps together.
struct EngineChannel {
    ChannelInfo head;
    std::unique_ptr<ParametricWaveNet> models[2];  // 0 eco, 1 hq; null when absent
    float inputGain[2] = {1.0f, 1.0f};
    int knobCount = 0;
    float knobOffset[kEngineMaxKnobs] = {};
    float knobScale[kEngineMaxKnobs] = {};
    float knobCurrent[kEngineMaxKnobs] = {};
    float knobTarget[kEngineMaxKnobs] = {};
    float knobStep[kEngineMaxKnobs] = {};
    float knobNext[kEngineMaxKnobs] = {};
    int rampRemaining = 0;
    bool rampInBlock = false;
    bool blockOpen = false;
    // Kept only while channel export is enabled at build time.
    std::unique_ptr<ModelInfo> modelInfo[2];
};

// A (slot, model) pair; slot -1 is none, model 0 eco and 1 hq.
struct ModelRef {
    int slot = -1;
    int model = 0;
};

struct EngineStatus {
    int kernelMode = 0;
    bool modeSwitching = false;
    bool fusedKernel = false;
};

}  // namespace vesh
