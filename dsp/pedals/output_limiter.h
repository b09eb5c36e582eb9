#pragma once

#include <cmath>

namespace vesh::dsp {

// Soft output limiter of the pedals: slope 1 at 0, never beyond +-0.95.
inline double outputLimit(double u) noexcept {
    return 0.95 * std::tanh(u / 0.95);
}

}  // namespace vesh::dsp
