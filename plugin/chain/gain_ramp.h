#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace OlvarenVesh {

// A linear gain ramp that lands exactly on its target.
struct GainRamp {
    float current = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    std::int32_t remaining = 0;

    // Jumps to gain without ramping.
    void set(float gain);
    // Ramps from the current gain to a new target over length samples; a
    // target equal to the present one changes nothing.
    void rampTo(float gain, int length);
    // out = in times the ramp; in and out may be the same buffer.
    void process(const float* in, float* out, int count);
};

// The gain of a level in dB, limited to -60 .. 40 dB.
inline float levelGain(double db) { return static_cast<float>(std::pow(10.0, std::clamp(db, -60.0, 40.0) / 20.0)); }

}  // namespace OlvarenVesh
