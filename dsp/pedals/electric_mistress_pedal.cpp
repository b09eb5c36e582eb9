/*
 * Maps the normalised knobs onto the flanger core and keeps their last values, so that onPrepare
 * can replay them into a new core. Until onPrepare has run there is no core: setParam only stores,
 * and audio passes unchanged.
 */
#include "dsp/pedals/electric_mistress_pedal.h"

#include <utility>

#include "dsp/pedals/clamp_unit.h"

using vesh::dsp::clampUnit;

void ElectricMistressPedal::setParam(int index, float value) {
    const float c = clampUnit(value);
    switch (index) {
        case 0:
            rate_ = value;
            if (core_) {
                // Knob 0.5 gives 0.2 + 3.9 = 4.1 Hz. The core caches the phase step, so it must be
                // recomputed with each new rate.
                core_->rateHz = 0.2 + 7.8 * static_cast<double>(c);
                core_->lfoIncrement = core_->rateHz / core_->sampleRate;
            }
            break;
        case 1:
            range_ = value;
            if (core_) {
                core_->rangeTarget = c;
                // Before the first sample there is nothing to glide from, so the smoothed value
                // starts on the target.
                if (!core_->started) core_->rangeSmoothed = core_->rangeTarget;
            }
            break;
        case 2:
            color_ = value;
            if (core_) core_->setColor(c);
            break;
        case 3: {
            const bool on = value >= 0.5f;
            filterMatrix_ = on;
            if (core_) {
                core_->filterMatrix = on;
                if (!core_->started) core_->matrixFade = on ? 1.0 : 0.0;
            }
            break;
        }
        case 4:
            mix_ = value;
            if (core_) core_->setMix(c);
            break;
        default:
            break;
    }
}

void ElectricMistressPedal::onPrepare(double rate) {
    // At an unchanged rate the core is rebuilt in place on its own line (no
    // allocation): the clean restart after a bypass runs on the audio thread.
    if (core_ && core_->sampleRate == rate)
        *core_ = ElectricMistressCore(rate, std::move(core_->line));
    else
        core_ = std::make_unique<ElectricMistressCore>(rate);
    // The fresh core has started false, so these calls set its values at once instead of gliding
    // from the defaults.
    setParam(0, rate_);
    setParam(1, range_);
    setParam(2, color_);
    setParam(3, filterMatrix_ ? 1.0f : 0.0f);
    setParam(4, mix_);
}

double ElectricMistressPedal::processImpl(double x) { return core_ ? core_->process(x) : x; }
