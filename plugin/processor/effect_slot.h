#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/pedals/equal_power_mix.h"
#include "dsp/support/dry_ring.h"
#include "dsp/reverb/half_band.h"
#include "plugin/fx/fx_effect.h"

namespace OlvarenVesh {

// One of the processor's eight effect slots (0-3 mono before the amp, 4-7
// stereo after the cabinet). It holds a prepared effect of every kind, so a
// kind change on the audio thread only switches objects; it fades the effect
// in and out (10 ms) around on/off, kind changes and knob sets made while
// audible; and it mixes the effect with a dry signal delayed by the
// effect's latency, so the slot's latency is the same on, off or fading.
// prepare and reset run on the main thread, the rest on the audio thread.
//
// Above kMaxEffectRate the effects run at half the host rate between
// half-band decimators and interpolators (their cost then no longer grows
// with the rate); the pair adds HalfBandResampler::kDelay samples to the
// slot's latency whenever it holds an effect. A slot switched off asks its
// effect for a reset once the fade-out is over, so it comes back clean.
class EffectSlot {
public:
    static constexpr std::int32_t kKinds = 8;
    static constexpr std::int32_t kKnobs = 6;
    static constexpr double kMaxEffectRate = 96000.0;
    // Makes the effect of a kind; null for a kind without one.
    using FxMaker = std::function<std::unique_ptr<IFxEffect>(int kind)>;

    // Effects from makeFxSlot.
    void prepare(double rate, std::int32_t block);
    // Effects from `maker`; an empty maker leaves every kind without one.
    void prepare(double rate, std::int32_t block, const FxMaker& maker);
    void reset();
    // In place; right is null for mono; at most the prepared block.
    void process(float* left, float* right, std::int32_t n);
    void selectKind(std::int32_t kind);
    void updateMixLaw();
    std::int32_t latency() const;
    std::int32_t latencySamples() const { return latency(); }
    void setTempo(double bpm);

    // Parameter entry points.
    void requestKind(std::int32_t kind);
    void setOn(bool on) { on_ = on; }
    void setMix(float mix);
    void setKnob(std::int32_t index, float value);
    void markKnobsPending();

    std::int32_t currentKind() const { return currentKind_; }
    std::int32_t requestedKind() const { return requestedKind_; }
    bool isOn() const { return on_; }
    bool knobsPending() const { return knobsPending_; }
    float fade() const { return fade_; }
    float fadeStep() const { return fadeStep_; }
    float mixTarget() const { return mixTarget_; }
    float mixCurrent() const { return mixCurrent_; }
    bool equalPower() const { return equalPower_; }
    double tempo() const { return tempo_; }
    float knob(std::int32_t index) const { return knobs_[static_cast<std::size_t>(index)]; }
    const vesh::dsp::EqualPowerMix& mixer(int channel) const { return mixers_[static_cast<std::size_t>(channel)]; }
    IFxEffect* activeEffect() const { return active_; }
    IFxEffect* effect(std::int32_t kind) const;
    std::int32_t ringSize() const { return ringSize_; }
    // The rate the effects are prepared for.
    double effectRate() const { return resampled_ ? 0.5 * rate_ : rate_; }

private:
    bool fadeTargetOn() const;
    void pushKnobs();
    // The active effect in place on m host-rate samples.
    void runEffect(float* left, float* right, std::int32_t m, bool fresh);

    std::array<std::unique_ptr<IFxEffect>, kKinds> effects_{};
    IFxEffect* active_ = nullptr;
    std::int32_t currentKind_ = -1;
    std::int32_t requestedKind_ = 0;
    double tempo_ = 120.0;
    bool on_ = false;
    bool knobsPending_ = false;
    float fade_ = 0.0f;
    float fadeStep_ = 1.0f;
    float mixTarget_ = 1.0f;
    float mixCurrent_ = 1.0f;
    bool equalPower_ = false;
    std::array<vesh::dsp::EqualPowerMix, 2> mixers_{};
    std::array<float, kKnobs> knobs_{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    std::int32_t block_ = 1;
    std::vector<float> dryLeft_;
    std::vector<float> dryRight_;
    vesh::dsp::DryRing ringLeft_;
    vesh::dsp::DryRing ringRight_;
    std::int32_t ringSize_ = 1;
    double rate_ = 48000.0;
    bool resampled_ = false;
    std::array<vesh::dsp::HalfBandResampler, 2> resamplers_{};
    std::vector<float> halfLeft_;
    std::vector<float> halfRight_;
};

}  // namespace OlvarenVesh
