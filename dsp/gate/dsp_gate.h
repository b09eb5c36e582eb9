#pragma once

#include "dsp/gate/gate_stage.h"
#include "dsp/pedals/gate_core.h"

namespace OlvarenVesh {

// The gate core with a threshold in dB, a release in ms and a 5 ms on/off
// crossfade. While off the detector keeps following the signal, so switching
// on starts from the current level instead of an empty envelope.
class DspGate final : public IGateStage {
public:
    DspGate();

    void prepare(double sampleRate, int maxBlock) override;
    void reset() override;
    void setParams(bool on, float thresholdDb, float releaseMs) override;
    void process(float* x, int n) override;

private:
    void restart(double rate);

    vesh::dsp::detail::GateCore core_;
    double sampleRate_ = 48000.0;
    double fadeStep_ = 1.0;
    double fade_ = 0.0;  // 0 = dry, 1 = gated
    bool on_ = false;
    float thresholdDb_ = -60.0f;
    float releaseMs_ = 100.0f;
};

}  // namespace OlvarenVesh
