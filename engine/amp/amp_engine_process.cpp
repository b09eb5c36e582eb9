// Host-rate processing: sanitising, the input-gain ramp, the bridge to the
// 48000 Hz core and the output soft clip.

#include <cmath>

#include "dsp/support/denormal_guard.h"
#include "engine/amp/amp_engine_impl.h"
#include "engine/amp/amp_engine_process.h"

namespace vesh {

// One NaN or infinity spoils the whole sum, so a single test at the end is enough. Finite samples
// near 2e19 fail too, because their squares overflow a float.
bool isFiniteEnergy(const float* x, int n) {
    float sum = 0.0f;
    for (int j = 0; j < n; ++j) sum += x[j] * x[j];
    return std::isfinite(sum);
}

float softClip(float y) {
    if (!std::isfinite(y)) return 0.0f;
    const float a = std::fabs(y);
    if (a <= 1.0f) return y;
    // An input of 2 gives 1 + tanh(1), about 1.76. The slope at magnitude 1 is 1, so the curve
    // joins without a corner.
    const float bent = 1.0f + std::tanh(a - 1.0f);
    return y < 0.0f ? -bent : bent;
}

void AmpEngineImpl::process(const float* in, float* out, int n) {
    dsp::DenormalGuard denormals;
    lastMxcsr_ = denormals.word();
    if (n <= 0) return;
    runner_.run(
        out, n,
        [this, in](int j) {
            const float x = in[j];
            // The gain ramp advances for a replaced sample too.
            return (std::isfinite(x) ? x : 0.0f) * gain_.next();
        },
        [this](float* coreIn, float* coreOut, int k) { processCore(coreIn, coreOut, k); },
        [](float* dst, int c) {
            for (int j = 0; j < c; ++j) dst[j] = softClip(dst[j]);
        });
}

}  // namespace vesh
