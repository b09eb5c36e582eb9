#include "engine/capture/capture_model_impl.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "dsp/support/denormal_guard.h"
#include "engine/support/in_pieces.h"

namespace vesh {

void CaptureModelImpl::prepare(double hostRate, int maxBlock) {
    maxBlock_ = std::max(1, maxBlock);
    // Below the model's band the return resampler would fold it down.
    const double filterBelow = std::min(modelRate_ - 0.5, 0.5 * modelRate_ + 20000.0);
    const BridgePlan plan = planBridge({.innerRate = modelRate_,
                                        .hostRate = hostRate,
                                        .maxBlock = maxBlock_,
                                        .innerFollowsHost = info_.arbitraryRate,
                                        .filterBelow = filterBelow});
    hostRate_ = plan.hostRate;
    dspRate_ = info_.arbitraryRate ? plan.hostRate : modelRate_;
    runner_.prepare(plan);
    resetNetwork();
    faulted_ = false;
}

void CaptureModelImpl::resetNetwork() {
    dsp_->setPrewarmOnReset(true);
    dsp_->reset(dspRate_, runner_.plan().innerBlock);
}

void CaptureModelImpl::runNetwork(float* input, float* output, int count) {
    inPieces(count, runner_.plan().innerBlock, [&](int done, int n) {
        float* in = input + done;
        float* out = output + done;
        dsp_->process(&in, &out, n);
    });
}

bool CaptureModelImpl::process(const float* input, float* output, int count) {
    dsp::DenormalGuard flushDenormals;
    if (count <= 0) return !faulted_;
    if (!faulted_) {
        try {
            runner_.run(
                output, count,
                [input](int j) {
                    const float x = input[j];
                    return std::isfinite(x) ? x : 0.0f;
                },
                [this](float* in, float* out, int n) { runNetwork(in, out, n); },
                [this](const float* out, int c) {
                    float energy = 0.0f;
                    for (int i = 0; i < c; ++i) energy += out[i] * out[i];
                    if (!std::isfinite(energy)) faulted_ = true;
                });
        } catch (...) {
            faulted_ = true;
        }
    }
    if (faulted_) {
        std::fill_n(output, count, 0.0f);
        return false;
    }
    return true;
}

void CaptureModelImpl::reset() {
    // A fresh phase grid on the same rate pair, so the latency stays.
    runner_.restart();
    try {
        resetNetwork();
        faulted_ = false;
    } catch (const std::exception&) {
        faulted_ = true;  // stays silent rather than run a half-reset network
    }
}

}  // namespace vesh
