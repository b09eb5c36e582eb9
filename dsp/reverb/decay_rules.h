#pragma once

#include <span>

namespace vesh::dsp {

// Log-linear interpolation over five decay times at x = 0, .25, .5, .75, 1
// (x limited to 0..1, a NaN counts as 0).
double decayFromTable(const double (&table)[5], double x);

// Loss in dB per pass of a loop of delaySamples at rate fs for decay time t.
double loopLossDb(double delaySamples, double t, double fs);

// Shelf gain (dB) on the tank output that undoes the average tilt of the
// lines' relative shelf gains, weighted by their total delays.
double tiltCompensationDb(std::span<const double> delays, std::span<const double> shelfGainsDb);

}  // namespace vesh::dsp
