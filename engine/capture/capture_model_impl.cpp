#include "engine/capture/capture_model_impl.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/bridge/bridge_delay.h"
#include "engine/support/mxcsr_scope.h"

namespace vesh {

namespace {

// Host samples per pass of process(); with a bridge also the bound on the
// inner block of one pass, at the model's rate.
constexpr int kMaxChunk = 8192;
constexpr int kMinDspBlock = 32;
constexpr int kMaxDspBlock = 512;

}  // namespace

void CaptureModelImpl::prepare(double hostRate, int maxBlock) {
    const double h = std::isfinite(hostRate) && hostRate > 0.0 ? hostRate : 48000.0;
    maxBlock_ = std::max(1, maxBlock);
    hostRate_ = h;
    passThrough_ = h < 8000.0 || h > 768000.0;

    bridge_.reset();
    filterOn_ = false;
    chunkSize_ = std::min(maxBlock_, kMaxChunk);
    dspRate_ = info_.arbitraryRate ? h : modelRate_;
    double innerBlock = chunkSize_;

    if (!passThrough_ && !info_.arbitraryRate && std::fabs(h - modelRate_) > 0.5) {
        const double g = modelRate_ / std::floor(h);
        const int limit = static_cast<int>(std::trunc(kMaxChunk / std::max(g, 1.0)));
        if (chunkSize_ >= limit) chunkSize_ = std::max(limit, 1);
        bridgeBlock_ = std::max(chunkSize_, bridgeBlockSize(modelRate_, h));
        bridge_ = std::make_unique<RateBridge>(modelRate_);
        bridge_->reset(h, bridgeBlock_);
        latency_ = measuredResamplerDelay(modelRate_, h, bridgeBlock_);
        innerBlock = std::ceil(chunkSize_ * g) + 2.0;
        // Below the model's band the return resampler would fold it down.
        if (h < modelRate_ - 0.5 && modelRate_ * 0.5 > h - 20000.0) {
            designAntiAliasFilter(antiAlias_, 0.45 * h, modelRate_);
            filterOn_ = true;
        }
    }

    scratch_.assign(static_cast<size_t>(chunkSize_), 0.0f);
    dspBlock_ = static_cast<int>(std::clamp(innerBlock, static_cast<double>(kMinDspBlock), static_cast<double>(kMaxDspBlock)));
    resetNetwork();
    faulted_ = false;
}

void CaptureModelImpl::resetNetwork() {
    dsp_->setPrewarmOnReset(true);
    dsp_->reset(dspRate_, dspBlock_);
}

void CaptureModelImpl::runNetwork(float* input, float* output, int count) {
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, dspBlock_);
        float* in = input + done;
        float* out = output + done;
        dsp_->process(&in, &out, n);
        done += n;
    }
}

void CaptureModelImpl::runInner(float* input, float* output, int count) {
    runNetwork(input, output, count);
    if (filterOn_) applyAntiAliasFilter(antiAlias_, output, count);
}

bool CaptureModelImpl::process(const float* input, float* output, int count) {
    FlushDenormalsScope flushDenormals;
    if (count <= 0) return !faulted_;
    if (!faulted_) {
        try {
            for (int done = 0; done < count;) {
                const int c = std::min(count - done, chunkSize_);
                float* out = output + done;
                // Copied first: input and output may be one buffer.
                for (int i = 0; i < c; ++i) {
                    const float x = input[done + i];
                    scratch_[static_cast<size_t>(i)] = std::isfinite(x) ? x : 0.0f;
                }
                if (passThrough_) {
                    std::copy_n(scratch_.data(), c, out);
                } else if (bridge_) {
                    float* ins[1] = {scratch_.data()};
                    float* outs[1] = {out};
                    bridge_->process(ins, outs, c, InnerDsp{this});
                } else {
                    runNetwork(scratch_.data(), out, c);
                }
                float energy = 0.0f;
                for (int i = 0; i < c; ++i) energy += out[i] * out[i];
                if (!std::isfinite(energy)) faulted_ = true;
                done += c;
            }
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
    try {
        if (bridge_) {
            // A new bridge gives a fresh phase grid; the rate pair, and so the
            // latency, stay.
            auto fresh = std::make_unique<RateBridge>(modelRate_);
            fresh->reset(hostRate_, bridgeBlock_);
            bridge_ = std::move(fresh);
        }
    } catch (const std::exception&) {
        bridge_->clear();  // same configuration, so the delay holds
    }
    for (auto& s : antiAlias_) s.s1 = s.s2 = 0.0;
    try {
        resetNetwork();
        faulted_ = false;
    } catch (const std::exception&) {
        faulted_ = true;  // stays silent rather than run a half-reset network
    }
}

}  // namespace vesh
