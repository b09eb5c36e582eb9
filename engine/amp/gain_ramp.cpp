/*
 * Turns a dB target into a per-sample step and a countdown that next() uses up.
 */
#include "engine/amp/gain_ramp.h"

#include <algorithm>
#include <cmath>

namespace vesh {

void GainRamp::prepare(double hostRate) {
    // At least 1, because setTargetDb divides by it; 48000 Hz gives 1440.
    length_ = static_cast<int>(std::max(1L, std::lround(0.03 * hostRate)));
    snap();
}

void GainRamp::setTargetDb(float dB) {
    if (!std::isfinite(dB)) return;
    const float g = std::pow(10.0f, std::clamp(dB, -60.0f, 40.0f) / 20.0f);
    // Repeating the target must not restart a running ramp.
    if (g == target_) return;
    target_ = g;
    step_ = (g - gain_) / static_cast<float>(length_);
    remaining_ = length_;
}

void GainRamp::snap() {
    gain_ = target_;
    remaining_ = 0;
}

}  // namespace vesh
