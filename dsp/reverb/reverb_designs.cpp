/*
 * Computes normalised biquad coefficients for the reverbs' high-pass, low-pass and shelving
 * filters. Each design turns its frequency into a clamped angle, forms the raw polynomials and
 * divides them by a0, as the sections assume a0 = 1. The functions hold no state, so callers may
 * redesign at any time.
 */
#include "dsp/reverb/reverb_designs.h"

#include <algorithm>
#include <cmath>

namespace vesh::dsp {
namespace {

constexpr double kPi = 3.14159265358979323846;

double omega(double freq, double fs) {
    // Keeps the angle strictly between 0 and pi, so its sine stays positive. At fs = 48000 a
    // request for 30000 Hz becomes 23520 Hz.
    const double f = std::clamp(freq, 1.0, 0.49 * fs);
    return 2.0 * kPi * f / fs;
}

BiquadCoeffs normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    const double inv = 1.0 / a0;
    return {b0 * inv, b1 * inv, b2 * inv, a1 * inv, a2 * inv};
}

}  // namespace

BiquadCoeffs designHighPass(double freq, double q, double fs) {
    const double w = omega(freq, fs);
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    // The numerator b, -2b, b sums to zero, so a constant input is removed completely.
    const double b = (1.0 + cw) / 2.0;
    return normalised(b, -(1.0 + cw), b, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

BiquadCoeffs designLowPass(double freq, double q, double fs) {
    const double w = omega(freq, fs);
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double b = (1.0 - cw) / 2.0;
    return normalised(b, 1.0 - cw, b, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

BiquadCoeffs designLowShelf(double freq, double gainDb, double fs) {
    const double w = omega(freq, fs);
    const double cw = std::cos(w);
    // The plateau gain is a squared, hence 40 and not 20: 6 dB gives a = 1.413 and a plateau of
    // 1.995. At 0 dB numerator and denominator match and the shelf passes its input unchanged.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double beta = std::sqrt(2.0) * std::sqrt(a) * std::sin(w);
    return normalised(a * ((a + 1) - (a - 1) * cw + beta), 2 * a * ((a - 1) - (a + 1) * cw),
                      a * ((a + 1) - (a - 1) * cw - beta), (a + 1) + (a - 1) * cw + beta,
                      -2 * ((a - 1) + (a + 1) * cw), (a + 1) + (a - 1) * cw - beta);
}

BiquadCoeffs designHighShelf(double freq, double gainDb, double fs) {
    const double w = omega(freq, fs);
    const double cw = std::cos(w);
    const double a = std::pow(10.0, gainDb / 40.0);
    const double beta = std::sqrt(2.0) * std::sqrt(a) * std::sin(w);
    return normalised(a * ((a + 1) + (a - 1) * cw + beta), -2 * a * ((a - 1) + (a + 1) * cw),
                      a * ((a + 1) + (a - 1) * cw - beta), (a + 1) - (a - 1) * cw + beta,
                      2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - beta);
}

}  // namespace vesh::dsp
