/*
 * Scales an impulse response to an L2 norm that depends on its sample rate.
 */
#include "dsp/ir/ir_level.h"

#include <cmath>

namespace vesh::dsp {

double irTargetNorm(double rate) {
    constexpr double kNormAt48k = 0.644932;
    // At 96000 Hz this gives 0.644932 * sqrt(0.5), about 0.456.
    return rate > 0.0 ? kNormAt48k * std::sqrt(48000.0 / rate) : kNormAt48k;
}

bool normalizeIr(std::vector<double>& ir, double target) {
    double energy = 0.0;
    for (double v : ir) energy += v * v;
    const double norm = std::sqrt(energy);
    if (!(norm > 1e-9) || !std::isfinite(norm)) return false;
    const double scale = target / norm;
    for (double& v : ir) v *= scale;
    return true;
}

}  // namespace vesh::dsp
