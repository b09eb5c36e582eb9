#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/support/gain_ramp.h"

namespace vesh {

// The engine's input gain at the host rate: a 30 ms linear ramp to each new
// target in dB.
class InputGain {
public:
    void prepare(double hostRate) {
        length_ = static_cast<int>(std::max(1L, std::lround(0.03 * hostRate)));
        snap();
    }
    // Ignored when not finite; clamped to -60..40 dB.
    void setTargetDb(float dB) {
        if (!std::isfinite(dB)) return;
        ramp_.rampTo(std::pow(10.0f, std::clamp(dB, -60.0f, 40.0f) / 20.0f), length_);
    }
    // At the target, no ramp.
    void snap() { ramp_.set(ramp_.target()); }
    // The gain for the next sample.
    float next() { return ramp_.next(); }

    float gain() const { return ramp_.gain(); }
    float target() const { return ramp_.target(); }
    int remaining() const { return ramp_.remaining(); }
    int length() const { return length_; }

private:
    dsp::GainRamp ramp_;
    int length_ = 1440;
};

}  // namespace vesh
