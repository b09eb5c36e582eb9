/*
 * Designs a lowpass as a chain of second-order sections and runs samples through it; the state
 * kept in the sections carries over from one call to the next.
 */
#include "engine/bridge/biquad_section.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesh {

void designAntiAliasFilter(BiquadSection sections[kAntiAliasSections], double cutoffHz, double sampleRateHz) {
    const double pi = std::numbers::pi;
    // Keeps omega below pi: at 48000 Hz a cutoff of 30000 becomes 23520.
    const double omega = std::min(0.49 * sampleRateHz, cutoffHz) * 2.0 * pi / sampleRateHz;
    const double c = std::cos(omega);
    const double s = std::sin(omega);
    for (int i = 0; i < kAntiAliasSections; ++i) {
        // The pole pairs of an eighth-order Butterworth lowpass.
        const double q = 1.0 / (2.0 * std::cos((2 * i + 1) * pi / 16.0));
        // q rises from about 0.51 at i = 0 to about 2.56 at i = 3.
        const double alpha = s / (2.0 * q);
        const double a0 = 1.0 + alpha;
        BiquadSection& section = sections[i];
        section.b0 = (1.0 - c) / 2.0 / a0;
        section.b1 = (1.0 - c) / a0;
        // The b terms sum to 2(1 - c)/a0, as does 1 + a1 + a2, so each section has unit gain at
        // DC.
        section.b2 = section.b0;
        section.a1 = -2.0 * c / a0;
        section.a2 = (1.0 - alpha) / a0;
        section.s1 = 0.0;
        section.s2 = 0.0;
    }
}

void applyAntiAliasFilter(BiquadSection sections[kAntiAliasSections], float* samples, int count) {
    for (int n = 0; n < count; ++n) {
        double x = samples[n];
        for (int i = 0; i < kAntiAliasSections; ++i) x = sections[i].process(x);
        samples[n] = static_cast<float>(x);
    }
}

}  // namespace vesh
