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
    EngineChannel& channel = *slots_[static_cast<size_t>(slot)];
    bool changed = false;
    for (int i = 0; i < channel.knobCount; ++i) {
        if (!knobSet_[i]) continue;
        const float t = channel.knobOffset[i] + knobValue_[i] * channel.knobScale[i];
        if (t != channel.knobTarget[i]) {
            channel.knobTarget[i] = t;
            changed = true;
        }
    }
    if (changed) startKnobRamp(channel);
}

void AmpEngineImpl::setQuality(int quality) { requestedQuality_ = quality == 1 ? 1 : 0; }

void AmpEngineImpl::setKnob(int index, float value) {
    if (index < 0 || index >= kEngineMaxKnobs || !std::isfinite(value)) return;
    const float p = std::clamp(value, 0.0f, 1.0f);
    knobValue_[index] = p;
    knobSet_[index] = true;
    if (requestedSlot_ < 0 || requestedSlot_ >= slotCount()) return;
    EngineChannel& channel = *slots_[static_cast<size_t>(requestedSlot_)];
    if (index >= channel.knobCount) return;
    const float t = channel.knobOffset[index] + p * channel.knobScale[index];
    if (t == channel.knobTarget[index]) return;
    channel.knobTarget[index] = t;
    startKnobRamp(channel);
}

// Every knob of the channel restarts from where it stands, so a ramp always
// lasts knobRampLength_ samples from the latest change.
void AmpEngineImpl::startKnobRamp(EngineChannel& channel) {
    const float length = static_cast<float>(knobRampLength_);
    for (int i = 0; i < channel.knobCount; ++i)
        channel.knobStep[i] = (channel.knobTarget[i] - channel.knobCurrent[i]) / length;
    channel.rampRemaining = knobRampLength_;
}

void AmpEngineImpl::setInputGainDb(float dB) {
    if (!std::isfinite(dB)) return;
    const float g = std::pow(10.0f, std::clamp(dB, -60.0f, 40.0f) / 20.0f);
    if (g == gainTarget_) return;
    gainTarget_ = g;
    gainStep_ = (g - gain_) / static_cast<float>(gainRampLength_);
    gainRampRemaining_ = gainRampLength_;
}

}  // namespace vesh
