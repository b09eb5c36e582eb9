#pragma once

#include "dsp/pedals/gate_core.h"
#include "dsp/pedals/pedal.h"

namespace vesh::dsp::detail {

// The gate core as a pedal: a fixed 100 ms release and one parameter,
// 0 "threshold" (-90..-20 dB). It does not screen its input: a non-finite
// sample empties the envelope and comes out as it went in, non-finite.
class NoiseGatePedal final : public PedalBase {
public:
    int numParams() const override { return 1; }
    void setParam(int index, float value) override;
    double processImpl(double x) override { return gate_.process(x); }
    void onPrepare(double rate) override;

    const GateCore& gate() const { return gate_; }

private:
    void applyThreshold() noexcept;

    GateCore gate_{44100.0};
    float threshold_ = 0.0f;
};

}  // namespace vesh::dsp::detail
