// Host-rate processing: sanitising, the input-gain ramp, the bridge to the
// 48000 Hz core and the output soft clip.

#include <algorithm>
#include <cmath>

#include "engine/amp/amp_engine_impl.h"
#include "engine/amp/amp_engine_process.h"
#include "engine/support/mxcsr_scope.h"

namespace vesh {

bool isFiniteEnergy(const float* x, int n) {
    float sum = 0.0f;
    for (int j = 0; j < n; ++j) sum += x[j] * x[j];
    return std::isfinite(sum);
}

float softClip(float y) {
    if (!std::isfinite(y)) return 0.0f;
    const float a = std::fabs(y);
    if (a <= 1.0f) return y;
    const float bent = 1.0f + std::tanh(a - 1.0f);
    return y < 0.0f ? -bent : bent;
}

void AmpEngineInnerDsp::operator()(float** in, float** out, int n) const { engine->renderInner(in[0], out[0], n); }

void AmpEngineImpl::renderInner(float* in, float* out, int n) {
    processCore(in, out, n);
    if (antiAliasOn_) applyAntiAliasFilter(antiAlias_, out, n);
}

void AmpEngineImpl::process(const float* in, float* out, int n) {
    FlushDenormalsScope denormals;
    lastMxcsr_ = denormals.word();
    if (n <= 0) return;

    auto gained = [this](float x) {
        if (!std::isfinite(x)) x = 0.0f;
        if (gainRampRemaining_ > 0) {
            gain_ += gainStep_;
            if (--gainRampRemaining_ == 0) gain_ = gainTarget_;
        }
        return x * gain_;
    };

    if (passThrough_) {
        for (int j = 0; j < n; ++j) out[j] = softClip(gained(in[j]));
        return;
    }

    float* scratch = hostScratch_.data();
    for (int done = 0; done < n;) {
        const int k = std::min(n - done, hostChunk_);
        for (int j = 0; j < k; ++j) scratch[j] = gained(in[done + j]);
        float* dst = out + done;
        if (bridge_) {
            float* inputs[1] = {scratch};
            float* outputs[1] = {dst};
            bridge_->process(inputs, outputs, k, innerDsp_);
        } else {
            processCore(scratch, dst, k);
        }
        for (int j = 0; j < k; ++j) dst[j] = softClip(dst[j]);
        done += k;
    }
}

}  // namespace vesh
