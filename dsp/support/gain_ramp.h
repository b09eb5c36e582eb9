#pragma once

#include <algorithm>

namespace vesh::dsp {

// A linear gain ramp that lands exactly on its target: a ramp of L samples
// adds (target - gain) / L per sample and its last sample is the target
// itself, whatever the float steps summed to.
class GainRamp {
public:
    // Jumps to gain without ramping.
    void set(float gain) {
        gain_ = gain;
        target_ = gain;
        step_ = 0.0f;
        remaining_ = 0;
    }

    // Ramps from the present gain to a new target over length samples (at
    // least one); the present target again changes nothing.
    void rampTo(float gain, int length) {
        if (gain == target_) return;
        target_ = gain;
        remaining_ = std::max(length, 1);
        step_ = (target_ - gain_) / static_cast<float>(remaining_);
    }

    // The gain for the next sample.
    float next() {
        if (remaining_ > 0) {
            gain_ += step_;
            if (--remaining_ == 0) gain_ = target_;
        }
        return gain_;
    }

    // out = in times the ramp, sample by sample as next() gives it; in and
    // out may be the same buffer. A settled unity gain only copies.
    void process(const float* in, float* out, int count) {
        int i = 0;
        for (; i < count && remaining_ > 0; ++i) out[i] = in[i] * next();
        if (i >= count) return;
        if (gain_ == 1.0f) {
            if (in != out) std::copy(in + i, in + count, out + i);
            return;
        }
        for (; i < count; ++i) out[i] = in[i] * gain_;
    }

    // Both channels in place, each with the gains process gives one.
    void processStereo(float* left, float* right, int count) {
        int i = 0;
        for (; i < count && remaining_ > 0; ++i) {
            const float g = next();
            left[i] *= g;
            right[i] *= g;
        }
        if (i >= count || gain_ == 1.0f) return;
        for (; i < count; ++i) {
            left[i] *= gain_;
            right[i] *= gain_;
        }
    }

    float gain() const { return gain_; }
    float target() const { return target_; }
    int remaining() const { return remaining_; }

private:
    float gain_ = 1.0f;
    float target_ = 1.0f;
    float step_ = 0.0f;
    int remaining_ = 0;
};

}  // namespace vesh::dsp
