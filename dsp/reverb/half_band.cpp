/*
 * Designs the side taps of a Kaiser-windowed half-band low-pass and empties the resampler's
 * running state.
 */
#include "dsp/reverb/half_band.h"

#include <cmath>

namespace vesh::dsp {
namespace {

double besselI0(double x) {
    double sum = 0.0;
    double term = 1.0;  // (x/2)^k / k!
    for (int k = 0; k < 40; ++k) {
        if (k > 0) term *= (x / 2.0) / k;
        // The series for I0 sums the squares of (x/2)^k / k!.
        sum += term * term;
    }
    return sum;
}

}  // namespace

void HalfBandResampler::design() {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kBeta = 7.0;
    double sum = 0.0;
    for (int i = 0; i < 8; ++i) {
        // Offsets run from 15 at the edge to 1 beside the centre; even ones are left out because
        // the half-band sinc is zero there.
        const int k = 15 - 2 * i;
        const double arg = k * kPi / 2.0;
        const double r = k / 15.0;
        halfBand[i] = 0.5 * std::sin(arg) / arg * besselI0(kBeta * std::sqrt(1.0 - r * r)) / besselI0(kBeta);
        sum += 2.0 * halfBand[i];
    }
    // Exact unit gain at DC with the centre tap 0.5.
    for (double& c : halfBand) c *= 0.5 / sum;
}

// Keeps the taps, so design need not run again.
void HalfBandResampler::clear() {
    for (double& v : inHistory) v = 0.0;
    for (double& v : outHistory) v = 0.0;
    heldOutput = 0.0;
    inIndex = outIndex = 0;
    oddPhase = false;
}

}  // namespace vesh::dsp
