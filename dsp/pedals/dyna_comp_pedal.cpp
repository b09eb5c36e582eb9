#include "dsp/pedals/dyna_comp_pedal.h"

#include "dsp/pedals/clamp_unit.h"

using vesh::dsp::clampUnit;

void DynaCompPedal::setParam(int index, float value) {
    if (index == 0) {
        sensitivity_ = value;
        if (circuit_) {
            circuit_->sensTarget = clampUnit(value);
            if (!circuit_->started) circuit_->sensSmoothed = circuit_->sensTarget;
        }
    } else if (index == 1) {
        output_ = value;
        if (circuit_) circuit_->setOutput(value);
    }
}

void DynaCompPedal::onPrepare(double rate) {
    // At an unchanged rate the circuit is rebuilt in place (no allocation):
    // the clean restart after a bypass runs on the audio thread.
    if (circuit_ && circuit_->sampleRate == rate)
        *circuit_ = DynaCompCircuit(rate);
    else
        circuit_ = std::make_unique<DynaCompCircuit>(rate);
    circuit_->sensTarget = clampUnit(sensitivity_);
    circuit_->sensSmoothed = circuit_->sensTarget;
    circuit_->setOutput(output_);
}

// Unprepared, the pedal has no circuit and passes the signal.
double DynaCompPedal::processImpl(double x) { return circuit_ ? circuit_->process(x) : x; }
