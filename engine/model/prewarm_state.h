#pragma once

#include <vector>

namespace vesh {

// The settled state of one prewarmed amp model: the generic graph's half and
// the fused network's half.
struct PrewarmState {
    bool valid = false;
    int block = 0;
    std::vector<float> knobValues;
    // One input column per dilated or head convolution, in registration order.
    std::vector<float> historyValues;

    bool fusedValid = false;
    int fusedBlock = 0;
    std::vector<float> fusedKnobs;
    std::vector<float> fusedSettled;
};

}  // namespace vesh
