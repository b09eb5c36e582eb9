#include "dsp/pedals/phaser_pedal.h"

#include "dsp/pedals/clamp_unit.h"

using vesh::dsp::clampUnit;

void PhaserPedal::setParam(int index, float value) {
    if (index == 0) {
        speed_ = value;
        if (core_) {
            core_->speedNorm = clampUnit(value);
            core_->rateHz = PhaserCore::rateHzFor(core_->speedNorm);
        }
    } else if (index == 1) {
        depth_ = value;
        if (core_) {
            core_->depthNorm = clampUnit(value);
            core_->feedbackTarget = 0.85 * static_cast<double>(core_->depthNorm);
            if (!core_->started) core_->feedbackSmoothed = core_->feedbackTarget;
        }
    }
}

void PhaserPedal::onPrepare(double rate) {
    // At an unchanged rate the core is rebuilt in place (no allocation): the
    // clean restart after a bypass runs on the audio thread.
    if (core_ && core_->sampleRate == rate)
        *core_ = PhaserCore(rate);
    else
        core_ = std::make_unique<PhaserCore>(rate);
    setParam(0, speed_);
    setParam(1, depth_);
}

double PhaserPedal::processImpl(double x) { return core_ ? core_->process(x) : x; }
