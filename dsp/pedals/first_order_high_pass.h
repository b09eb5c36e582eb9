#pragma once

#include <cmath>
#include <numbers>

namespace vesh::dsp {

// First-order high-pass by the bilinear transform, set from a warped
// frequency K: tan(pi*fc/rate) for a fixed corner, or pi*fc/rate where the
// corner moves every sample and the tangent would cost too much.
struct FirstOrderHighPass {
    double b0 = 1.0;
    double a1 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    static double warpedFrequency(double cornerHz, double sampleRate) noexcept {
        return std::tan(std::numbers::pi * cornerHz / sampleRate);
    }

    void setWarped(double k) noexcept {
        b0 = 1.0 / (1.0 + k);
        a1 = (k - 1.0) / (k + 1.0);
    }

    double process(double x) noexcept {
        const double y = b0 * (x - x1) - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    // The same step with results below 1e-30 stored as 0, for the loops
    // whose tails would otherwise decay through the subnormal range.
    double processFlushed(double x) noexcept {
        double y = b0 * (x - x1) - a1 * y1;
        if (std::fabs(y) < 1e-30) y = 0.0;
        x1 = x;
        y1 = y;
        return y;
    }

    void clear() noexcept {
        x1 = 0.0;
        y1 = 0.0;
    }
};

}  // namespace vesh::dsp
