#include "plugin/fx/ported_fx.h"

#include <algorithm>
#include <cmath>

#include "dsp/effects/make_pedal_effect.h"
#include "dsp/pedals/clamp_unit.h"
#include "plugin/chain/background_worker.h"

namespace OlvarenVesh {

namespace {

// The EQ slot's five-band tone stack, as normalised EQ values: enable, type
// (0 "Bell", 0.125 "Low Shelf", 0.25 "High Shelf"), frequency (20·1000^v Hz:
// 100, 400, 1000, 2500, 6000 Hz) and Q (0.025·1600^v: 0.707, 0.9). The knobs
// give the gains; slopes and bands 6 to 8 keep their values.
struct ToneBand {
    float type;
    float freq;
    float q;
};
constexpr ToneBand kToneStack[5] = {
    {0.125f, 0.23299f, 0.453004f}, {0.0f, 0.433677f, 0.485719f}, {0.0f, 0.566323f, 0.485719f},
    {0.0f, 0.698970f, 0.485719f},  {0.25f, 0.825707f, 0.453004f},
};
constexpr int kEqFieldsPerBand = 6;
constexpr int kEqEnable = 0, kEqType = 1, kEqFreq = 2, kEqGain = 3, kEqQ = 4;

// Delay knobs in the order "time", "feedback", "mod_rate", "mod_depth",
// "sync", "note" against the pedal's parameter order.
constexpr int kDelayKnobParam[kFxKnobs] = {2, 3, 5, 6, 0, 1};

// Index of "mix" where the slot fixes it.
constexpr int kFlangerMix = 4;
constexpr int kDelayMix = 4;
constexpr int kReverbMix = 0;

}  // namespace

PortedFx::PortedFx(int type) : type_(type), effect_(vesh::dsp::makePedalEffect(fxTypeEffectId(type))) {
    if (effect_) BackgroundWorker::instance().add(this);
}

PortedFx::~PortedFx() {
    // First: afterwards the worker is not in run() and never calls it again.
    if (effect_) BackgroundWorker::instance().remove(this);
}

void PortedFx::prepare(double sampleRate, int maxBlock) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!effect_) return;
    effect_->prepare(sampleRate, maxBlock);
    applyFixedParams();
    applyAllKnobs();
    pending_ = false;
    levelCurrent_ = levelTarget_;
    // Drops a reset that has not run yet: the effect was just prepared.
    busy_.store(0, std::memory_order_release);
}

void PortedFx::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!effect_) return;
    effect_->reset();
    levelCurrent_ = levelTarget_;
    busy_.store(0, std::memory_order_release);
}

void PortedFx::requestReset() {
    std::int32_t idle = 0;
    // Release: the audio thread's last use of the effect happens before the
    // worker's reset. No kick: the worker's periodic pass is soon enough.
    busy_.compare_exchange_strong(idle, 1, std::memory_order_release, std::memory_order_relaxed);
}

bool PortedFx::isIdle() const {
    // Acquire: pairs with the worker's store after its reset.
    return busy_.load(std::memory_order_acquire) == 0;
}

void PortedFx::setTempo(double bpm) {
    tempoBpm_ = bpm;
    if (effect_ && isIdle())
        effect_->setTempo(bpm);
    else
        pending_ = true;
}

void PortedFx::setKnob(int knob, float value) {
    if (knob < 0 || knob >= kFxKnobs) return;
    knobs_[knob] = value;
    if (isIdle())
        applyKnob(knob, value);
    else
        pending_ = true;
}

void PortedFx::process(float* left, float* right, int n) {
    if (!effect_) return;
    if (pending_) {
        applyAllKnobs();
        pending_ = false;
    }
    effect_->process(left, right, n);
    if (type_ != kFxTypeEq) return;
    const float g0 = levelCurrent_;
    const float g1 = levelTarget_;
    levelCurrent_ = g1;
    if ((g0 == 1.0f && g1 == 1.0f) || n <= 0) return;
    // A linear ramp that reaches the target on the block's last sample.
    const float step = (g1 - g0) / static_cast<float>(n);
    float g = g0;
    for (int i = 0; i < n; ++i) {
        g += step;
        if (left != nullptr) left[i] *= g;
        if (right != nullptr) right[i] *= g;
    }
}

int PortedFx::latencySamples() const { return effect_ ? effect_->latencySamples() : 0; }

void PortedFx::run() {
    if (busy_.load(std::memory_order_relaxed) != 1) return;
    std::lock_guard<std::mutex> guard(lock_);
    std::int32_t requested = 1;
    if (!busy_.compare_exchange_strong(requested, 2, std::memory_order_acquire, std::memory_order_relaxed)) return;
    try {
        effect_->reset();
    } catch (...) {
        // Out of memory while rebuilding the pedals: the slot stays busy, so
        // it is not played (the processor passes dry) until the next prepare
        // builds it again. Nothing on the worker thread may throw.
        return;
    }
    busy_.store(0, std::memory_order_release);
}

void PortedFx::applyAllKnobs() {
    for (int k = 0; k < kFxKnobs; ++k) applyKnob(k, knobs_[k]);
    if (effect_) effect_->setTempo(tempoBpm_);
}

void PortedFx::applyFixedParams() {
    switch (type_) {
        case kFxTypeEq:
            for (int b = 0; b < 5; ++b) {
                const int base = b * kEqFieldsPerBand;
                effect_->setParam(base + kEqEnable, 1.0f);
                effect_->setParam(base + kEqType, kToneStack[b].type);
                effect_->setParam(base + kEqFreq, kToneStack[b].freq);
                effect_->setParam(base + kEqQ, kToneStack[b].q);
            }
            break;
        case kFxTypeFlanger: effect_->setParam(kFlangerMix, 0.5f); break;
        case kFxTypeDelay: effect_->setParam(kDelayMix, 1.0f); break;
        case kFxTypeSpringReverb:
        case kFxTypeHallReverb: effect_->setParam(kReverbMix, 1.0f); break;
        default: break;
    }
}

void PortedFx::applyKnob(int knob, float value) {
    if (!effect_ || knob < 0 || knob >= kFxKnobs) return;
    // Values passed on unchanged are clamped by the effect; the mapped ones
    // use v, the knob limited to 0..1 (a NaN counts as 0).
    const double v = static_cast<double>(vesh::dsp::clampUnit(value));
    switch (type_) {
        case kFxTypeCompressor:
        case kFxTypePhaser:
            if (knob < 2) effect_->setParam(knob, value);
            break;
        case kFxTypeEq:
            if (knob < 5) {
                // The knob covers ±15 dB of the EQ's ±30 dB; 0.5 is 0 dB.
                effect_->setParam(knob * kEqFieldsPerBand + kEqGain, static_cast<float>((v - 0.5) * 30.0 / 60.0 + 0.5));
            } else {
                levelTarget_ = static_cast<float>(std::pow(10.0, (v - 0.5) * 1.5));
            }
            break;
        case kFxTypeFlanger:
            if (knob < 4) effect_->setParam(knob, value);
            break;
        case kFxTypeDelay: effect_->setParam(kDelayKnobParam[knob], value); break;
        case kFxTypeSpringReverb:
        case kFxTypeHallReverb:
            if (knob < 2) {
                effect_->setParam(knob + 1, value);
            } else if (knob == 2 && type_ == kFxTypeHallReverb) {
                // Five equal knob ranges onto the modes 0, 0.25, .., 1.
                const double mode = std::min(std::trunc(5.0 * v), 4.0) * 0.25;
                effect_->setParam(3, static_cast<float>(mode));
            }
            break;
        default: break;
    }
}

std::unique_ptr<IFxEffect> makeFxSlot(int type) {
    if (type < 1 || type > 7) return nullptr;
    auto slot = std::make_unique<PortedFx>(type);
    if (slot->effect() == nullptr) return nullptr;
    return slot;
}

}  // namespace OlvarenVesh
