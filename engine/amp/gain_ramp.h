#pragma once

namespace vesh {

// The input gain at the host rate: a linear ramp of 30 ms to each new target.
class GainRamp {
public:
    void prepare(double hostRate);
    // Ignored when not finite; clamped to -60..40 dB.
    void setTargetDb(float dB);
    // At the target, no ramp.
    void snap();
    // The gain for the next sample.
    float next() {
        if (remaining_ > 0) {
            gain_ += step_;
            if (--remaining_ == 0) gain_ = target_;
        }
        return gain_;
    }

    float gain() const { return gain_; }
    float target() const { return target_; }
    int remaining() const { return remaining_; }
    int length() const { return length_; }

private:
    float gain_ = 1.0f;
    float target_ = 1.0f;
    float step_ = 0.0f;
    int remaining_ = 0;
    int length_ = 1440;
};

}  // namespace vesh
