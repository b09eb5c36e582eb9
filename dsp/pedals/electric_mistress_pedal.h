/*
 * Declares the flanger pedal, which owns its core through a pointer that stays null until
 * onPrepare, and holds the knob values outside the core so that they survive each rebuild.
 */
#pragma once

#include <memory>

#include "dsp/pedals/electric_mistress_core.h"
#include "dsp/pedals/pedal.h"

// Flanger pedal: parameters 0 "rate", 1 "range", 2 "color",
// 3 "filter_matrix" and 4 "mix".
class ElectricMistressPedal final : public PedalBase {
public:
    int numParams() const override { return 5; }
    void setParam(int index, float value) override;
    double processImpl(double x) override;
    void onPrepare(double rate) override;

    const ElectricMistressCore* core() const { return core_.get(); }

private:
    float rate_ = 0.5f;
    float range_ = 0.5f;
    float color_ = 0.5f;
    float mix_ = 0.5f;
    bool filterMatrix_ = false;
    std::unique_ptr<ElectricMistressCore> core_;
};
