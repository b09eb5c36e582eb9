/*
 * Computes a windowed sinc once and tabulates it with row-to-row differences, so that resampling
 * needs only a lookup and a linear blend.
 */
#include "engine/bridge/lanczos_kernel.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace vesh {

double lanczosWeight(double x) {
    // At x = 0 the formula below is 0 / 0; its limit is 1.
    if (std::fabs(x) < 1e-7) return 1.0;
    const double pi = std::numbers::pi;
    return 12.0 * std::sin(pi * x) * std::sin(pi * x / 12.0) / (pi * pi * x * x);
}

namespace {

std::unique_ptr<LanczosKernel> buildKernel() {
    auto k = std::make_unique<LanczosKernel>();
    for (int t = 0; t < LanczosKernel::kRows; ++t) {
        const double offset = static_cast<double>(t) / LanczosKernel::kPhases;
        for (int j = 0; j < LanczosKernel::kTaps; ++j) {
            // Row 0 covers x from -12 to 11 and the last row, at offset 1, covers -11 to 12.
            const double x = static_cast<double>(j - LanczosKernel::kHalfTaps) + offset;
            k->taps[t][j] = static_cast<float>(lanczosWeight(x));
        }
    }
    // Needs row t + 1, which is why there is one row more than phases.
    for (int t = 0; t < LanczosKernel::kPhases; ++t)
        for (int j = 0; j < LanczosKernel::kTaps; ++j) k->delta[t][j] = k->taps[t + 1][j] - k->taps[t][j];
    // The last row is only ever read with an interpolation weight of zero.
    for (int j = 0; j < LanczosKernel::kTaps; ++j) k->delta[LanczosKernel::kPhases][j] = k->delta[0][j];
    return k;
}

}  // namespace

const LanczosKernel& lanczosKernel() {
    static const std::unique_ptr<LanczosKernel> kernel = buildKernel();
    return *kernel;
}

}  // namespace vesh
