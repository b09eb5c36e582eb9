#pragma once

namespace vesh::dsp::detail {

// One EQ section in transposed direct form II. Designing a section writes
// only its coefficients, so a redesign never disturbs the running states.
struct EqBiquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;

    double process(double x) noexcept {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    // Takes unnormalised cookbook coefficients and divides by a0.
    void set(double nb0, double nb1, double nb2, double a0, double na1, double na2) noexcept {
        b0 = nb0 / a0;
        b1 = nb1 / a0;
        b2 = nb2 / a0;
        a1 = na1 / a0;
        a2 = na2 / a0;
    }

    void clear() noexcept {
        z1 = 0.0;
        z2 = 0.0;
    }
};

// Cookbook shelves at frequency w = 2*pi*f/rate, given cos w, alpha and the
// amplitude A = 10^(gain/40). Shared by the shelf and tilt band types.
void designLowShelf(EqBiquad& s, double cosW, double alpha, double amplitude) noexcept;
void designHighShelf(EqBiquad& s, double cosW, double alpha, double amplitude) noexcept;

}  // namespace vesh::dsp::detail
