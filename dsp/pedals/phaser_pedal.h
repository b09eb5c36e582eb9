/*
 * Wraps the phaser core as a pedal; the core is built in onPrepare, and until then processImpl
 * passes its input through.
 */
#pragma once

#include <memory>

#include "dsp/pedals/pedal.h"
#include "dsp/pedals/phaser_core.h"

// Phaser pedal: parameters 0 "speed" (0.6..6 Hz, logarithmic) and 1 "depth"
// (feedback 0..0.85).
class PhaserPedal final : public PedalBase {
public:
    int numParams() const override { return 2; }
    void setParam(int index, float value) override;
    double processImpl(double x) override;
    void onPrepare(double rate) override;

    const PhaserCore* core() const { return core_.get(); }

private:
    // Kept as given, so that onPrepare can reapply them to a rebuilt core.
    float speed_ = 0.5f;
    float depth_ = 0.5f;
    std::unique_ptr<PhaserCore> core_;
};
