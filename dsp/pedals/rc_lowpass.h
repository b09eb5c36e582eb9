#pragma once

// First-order RC low-pass by the bilinear transform without pre-warping, as
// the compressor's circuit model has it: its corner sits slightly below
// 1/(2*pi*R*C) at high frequencies, which the model accepts.
struct RcLowpass {
    double r = 0.0;  // ohms
    double c = 0.0;  // farads
    double b0 = 1.0;
    double a1 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    RcLowpass() = default;
    RcLowpass(double ohms, double farads, double sampleRate) noexcept : r(ohms), c(farads) { reset(sampleRate); }

    // Coefficients for the rate and an empty state.
    void reset(double sampleRate) noexcept {
        const double k = 2.0 * r * c * sampleRate;
        b0 = 1.0 / (1.0 + k);
        a1 = (1.0 - k) / (1.0 + k);
        x1 = 0.0;
        y1 = 0.0;
    }

    double process(double x) noexcept {
        const double y = (x + x1) * b0 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};
