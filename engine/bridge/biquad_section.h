#pragma once

namespace vesh {

// One second-order section, coefficients normalised to a0 = 1, run in
// transposed direct form II in double. A fresh section passes its input
// through unchanged.
struct BiquadSection {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;

    double process(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

constexpr int kAntiAliasSections = 4;

// Eighth-order Butterworth lowpass as four sections (one per pole pair), -3 dB
// at cutoffHz; the cutoff is held below 0.49 * sampleRateHz. Clears the state.
void designAntiAliasFilter(BiquadSection sections[kAntiAliasSections], double cutoffHz, double sampleRateHz);

// Filters count samples in place through the four sections in turn, in
// double, rounding only the final output to float.
void applyAntiAliasFilter(BiquadSection sections[kAntiAliasSections], float* samples, int count);

}  // namespace vesh
