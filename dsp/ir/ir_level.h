#pragma once

#include <vector>

namespace vesh::dsp {

// The L2 norm every prepared IR is brought to: 0.644932 * sqrt(48000 / rate)
// (0.644932 for a rate that is not positive). An IR at a higher rate has
// proportionally more samples of the same filter; this keeps its gain.
double irTargetNorm(double rate);

// Scales ir to the L2 norm target. False, and ir unchanged, when its norm is
// not above 1e-9 or not finite.
bool normalizeIr(std::vector<double>& ir, double target);

}  // namespace vesh::dsp
