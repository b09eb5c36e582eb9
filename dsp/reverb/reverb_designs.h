#pragma once

#include "dsp/reverb/reverb_biquad.h"

namespace vesh::dsp {

// Cookbook sections for the reverbs, frequency clamped to 1 .. 0.49*fs.
// The shelves have slope 1 and differ from the parametric EQ's; keep them apart.
inline constexpr double kReverbQ = 0.70710678118654752440;

BiquadCoeffs designHighPass(double freq, double q, double fs);
BiquadCoeffs designLowPass(double freq, double q, double fs);
BiquadCoeffs designLowShelf(double freq, double gainDb, double fs);
BiquadCoeffs designHighShelf(double freq, double gainDb, double fs);

}  // namespace vesh::dsp
