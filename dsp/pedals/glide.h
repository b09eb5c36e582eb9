#pragma once

#include <cmath>

namespace vesh::dsp {

// Per-sample coefficient of a one-pole glide with a 10 ms time constant.
// A rate that is not above 0 counts as 48 kHz so a pedal built before its
// first prepare still glides sensibly.
inline double glideCoefficient(double sampleRate) noexcept {
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    return 1.0 - std::exp(-100.0 / rate);
}

// One glide step of value towards target. Lands exactly on the target once
// within 1e-9 (or when the difference stops being a number), so a glide ends
// instead of creeping forever. Returns whether value changed.
inline bool glideTowards(double& value, double target, double coefficient) noexcept {
    if (value == target) return false;
    value += (target - value) * coefficient;
    const double left = std::fabs(value - target);
    if (!(left >= 1e-9)) value = target;
    return true;
}

}  // namespace vesh::dsp
