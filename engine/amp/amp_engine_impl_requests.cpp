// Selection, quality, knob and input-gain requests. They run on the audio
// thread between process() calls and only store what processing reads at its
// next sub-block boundary.

#include <algorithm>
#include <cmath>

#include "engine/amp/amp_engine_impl.h"

namespace vesh {

void AmpEngineImpl::selectSlot(int slot) {
    requestedSlot_ = slot;
    if (slot < 0 || slot >= slotCount()) return;
    KnobRamp& knobs = slots_[static_cast<size_t>(slot)]->knobs;
    bool changed = false;
    for (int i = 0; i < knobs.count; ++i)
        if (knobSet_[i] && knobs.aim(i, knobValue_[i])) changed = true;
    if (changed) knobs.start(knobRampLength_);
}

void AmpEngineImpl::setQuality(int quality) {
    requestedQuality_ = quality == qualityIndex(ModelQuality::Hq) ? ModelQuality::Hq : ModelQuality::Eco;
}

void AmpEngineImpl::setKnob(int index, float value) {
    if (index < 0 || index >= kEngineMaxKnobs || !std::isfinite(value)) return;
    const float p = std::clamp(value, 0.0f, 1.0f);
    knobValue_[index] = p;
    knobSet_[index] = true;
    if (requestedSlot_ < 0 || requestedSlot_ >= slotCount()) return;
    KnobRamp& knobs = slots_[static_cast<size_t>(requestedSlot_)]->knobs;
    if (index >= knobs.count) return;
    if (knobs.aim(index, p)) knobs.start(knobRampLength_);
}

void AmpEngineImpl::setInputGainDb(float dB) { gain_.setTargetDb(dB); }

}  // namespace vesh
