#pragma once

#include <cstdint>

namespace OlvarenVesh {

// One capture slot's settings as the processor passes them.
struct ChainSlotSettings {
    bool bypass = false;        // fades out and passes its input on, delayed by its latency
    float inputLevelDb = 0.0f;  // -24 .. 24
    float outputLevelDb = 0.0f;
    std::int32_t outputMode = 0;  // 0 "Raw", 1 "Normalized", 2 "Calibrated"
    bool calibrateInput = false;
    bool toneOn = true;
    float bass = 5.0f;  // 0 .. 10, 5 flat
    float middle = 5.0f;
    float treble = 5.0f;
};

enum ChainSlotState : std::int32_t {
    kSlotEmpty = 0,
    kSlotLoading = 1,
    kSlotReady = 2,
    kSlotError = 3,
};

// What the processor copies into the tuner feed after every block.
struct ChainSlotStatus {
    std::int32_t state = kSlotEmpty;
    bool inOrder = false;  // part of the order the audio thread plays
    bool audible = false;  // the slot's model ran in the most recent block
    float cpu = 0.0f;      // smoothed percent of the block duration
    std::int32_t latency = 0;  // samples at the host rate
};

}  // namespace OlvarenVesh
