/*
 * Blends each sample between the dry input and the gate core's output. prepare and reset both go
 * through restart, which rebuilds the core, while setParams changes only the settings and leaves
 * the fade for process to carry out.
 */
#include "dsp/gate/dsp_gate.h"

#include <cmath>

namespace OlvarenVesh {

DspGate::DspGate() : core_(48000.0) {}

std::unique_ptr<IGateStage> makeGateStage() { return std::make_unique<DspGate>(); }

void DspGate::prepare(double sampleRate, int /*maxBlock*/) {
    // At 48000 Hz the fade takes 240 samples; the lower bound of one sample keeps the step from
    // exceeding 1.
    const double samples = 0.005 * sampleRate;
    fadeStep_ = 1.0 / (samples > 1.0 ? samples : 1.0);
    restart(sampleRate);
}

void DspGate::reset() { restart(sampleRate_); }

// Reopens the gate and jumps the crossfade to its target: after prepare or
// reset there is no earlier sound to fade from.
void DspGate::restart(double rate) {
    sampleRate_ = rate;
    core_ = vesh::dsp::detail::GateCore(rate);
    // The new core knows neither setting, so both are applied again; -60 dB becomes an amplitude
    // of 0.001.
    core_.threshold = std::pow(10.0, thresholdDb_ * 0.05);
    core_.setRelease(releaseMs_);
    fade_ = on_ ? 1.0 : 0.0;
}

void DspGate::setParams(bool on, float thresholdDb, float releaseMs) {
    on_ = on;
    if (thresholdDb != thresholdDb_) {
        thresholdDb_ = thresholdDb;
        core_.threshold = std::pow(10.0, thresholdDb * 0.05);
    }
    if (releaseMs != releaseMs_) {
        releaseMs_ = releaseMs;
        core_.setRelease(releaseMs);
    }
}

void DspGate::process(float* x, int n) {
    if (x == nullptr) return;
    const double target = on_ ? 1.0 : 0.0;
    if (fade_ != target) {
        for (int i = 0; i < n; ++i) {
            // The last step is just the distance left, so fade_ stops at the target instead of
            // overshooting.
            double step = target - fade_;
            if (step > fadeStep_) step = fadeStep_;
            if (step < -fadeStep_) step = -fadeStep_;
            fade_ += step;
            const double dry = x[i];
            const double gated = core_.process(dry);
            x[i] = static_cast<float>(dry + fade_ * (gated - dry));
        }
    } else if (on_) {
        for (int i = 0; i < n; ++i) x[i] = static_cast<float>(core_.process(x[i]));
    } else {
        for (int i = 0; i < n; ++i) core_.process(x[i]);
    }
}

}  // namespace OlvarenVesh
