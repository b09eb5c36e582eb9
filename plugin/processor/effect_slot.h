#pragma once

#include <cstdint>

namespace OlvarenVesh {

// One of the processor's eight effect slots (0-3 before the amp, 4-7 after
// the cabinet). An empty slot plays nothing and delays nothing; the slot's
// effect objects arrive with the slot mapping.
class EffectSlot {
public:
    void prepare(double /*sampleRate*/, std::int32_t /*maxBlock*/) {}
    void reset() {}
    std::int32_t latencySamples() const { return 0; }
};

}  // namespace OlvarenVesh
