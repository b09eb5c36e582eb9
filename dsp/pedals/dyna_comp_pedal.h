#pragma once

#include <memory>

#include "dsp/pedals/dyna_comp_circuit.h"
#include "dsp/pedals/pedal.h"

// Compressor pedal: parameters 0 "sensitivity" and 1 "output". The circuit is
// rebuilt for each rate; the pedal keeps the last values to apply to it.
class DynaCompPedal final : public PedalBase {
public:
    int numParams() const override { return 2; }
    void setParam(int index, float value) override;
    double processImpl(double x) override;
    void onPrepare(double rate) override;

    const DynaCompCircuit* circuit() const { return circuit_.get(); }
    float output() const { return output_; }

private:
    float sensitivity_ = 0.5f;
    float output_ = 0.5f;
    std::unique_ptr<DynaCompCircuit> circuit_;
};
