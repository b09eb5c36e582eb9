/*
 * Runs one effect in place on a block, crossfaded with a dry signal delayed by the effect's
 * latency. Kind and knob changes wait in member state until the fade reaches zero; process then
 * applies them and fades back in. process first moves the fade and fills the dry buffers, next
 * calls runEffect, and last blends by either a linear or an equal-power law. prepare has to come
 * first, since it builds the effects and sizes the buffers that process works with.
 */
#include "plugin/processor/effect_slot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plugin/fx/fx_types.h"

namespace OlvarenVesh {

void EffectSlot::prepare(double rate, std::int32_t block) {
    prepare(rate, block, [](int kind) { return makeFxSlot(kind); });
}

void EffectSlot::prepare(double rate, std::int32_t block, const FxMaker& maker) {
    block_ = std::max<std::int32_t>(block, 1);
    // active_ points into effects_, whose objects the loop below destroys. Left set, it would make
    // selectKind call requestReset on a deleted effect.
    active_ = nullptr;
    currentKind_ = -1;
    rate_ = rate;
    // At 192000 Hz the effects run at 96000 and a block of 512 becomes at most 257 samples; at
    // 96000 Hz and below they run at the host rate.
    resampled_ = rate > kMaxEffectRate;
    const double effectRate = resampled_ ? 0.5 * rate : rate;
    // A block of m host samples holds at most m / 2 + 1 network samples.
    const std::int32_t effectBlock = resampled_ ? block_ / 2 + 1 : block_;
    for (auto& r : resamplers_) {
        r.design();
        r.clear();
    }
    halfLeft_.assign(resampled_ ? static_cast<std::size_t>(effectBlock) : 0u, 0.0f);
    halfRight_.assign(halfLeft_.size(), 0.0f);

    int maxLatency = 0;
    for (std::int32_t kind = 0; kind < kKinds; ++kind) {
        auto& slot = effects_[static_cast<std::size_t>(kind)];
        slot.reset();
        // Kind 0 is never made, so selecting it leaves active_ null and the slot passes the dry
        // signal.
        if (kind > 0 && maker) slot = maker(kind);
        if (!slot) continue;
        slot->prepare(effectRate, effectBlock);
        // An effect's own latency counts twice at half rate.
        const int own = resampled_ ? 2 * slot->latencySamples() + vesh::dsp::HalfBandResampler::kDelay
                                   : slot->latencySamples();
        maxLatency = std::max(maxLatency, own);
    }

    const auto blockSize = static_cast<std::size_t>(block_);
    dryLeft_.assign(blockSize, 0.0f);
    dryRight_.assign(blockSize, 0.0f);
    // The ring is sized for the slowest kind, so switching kinds needs no allocation. The extra
    // sample is the one being written: latencies of 0, 32 and 64 give a ring of 65.
    ringSize_ = maxLatency + 1;
    ringLeft_.assign(static_cast<std::size_t>(ringSize_), 0.0f);
    ringRight_.assign(static_cast<std::size_t>(ringSize_), 0.0f);
    ringPos_ = 0;

    // A full fade takes 10 ms, so the step is 1/480 per sample at 48000 Hz. The floor of 1.0
    // prevents a division by zero when the rate is 0.
    fadeStep_ = static_cast<float>(1.0 / std::max(0.01 * rate, 1.0));
    const double coefficient = 1.0 - std::exp(-100.0 / (rate > 0.0 ? rate : 48000.0));
    for (auto& mixer : mixers_) mixer.coefficient = coefficient;

    // This needs the effects built above, because it hands the stored knobs and tempo to the
    // chosen one. The fade and mix then start at their targets instead of ramping.
    selectKind(requestedKind_);
    fade_ = fadeTargetOn() ? 1.0f : 0.0f;
    mixCurrent_ = mixTarget_;
    updateMixLaw();
}

IFxEffect* EffectSlot::effect(std::int32_t kind) const {
    return kind >= 0 && kind < kKinds ? effects_[static_cast<std::size_t>(kind)].get() : nullptr;
}

// A pending knob set or a kind not yet switched turns the target off, which is what drives the
// fade-out that must come before either is applied.
bool EffectSlot::fadeTargetOn() const {
    return !knobsPending_ && on_ && active_ && currentKind_ == requestedKind_ && active_->isIdle();
}

void EffectSlot::pushKnobs() {
    if (!active_) return;
    for (std::int32_t i = 0; i < kKnobs; ++i) active_->setKnob(i, knobs_[static_cast<std::size_t>(i)]);
}

// Call this only at silence or from prepare and reset, since the effect is swapped without a fade.
// The one left behind is asked to reset, and the new one gets all the knobs, so a pending set is
// settled too.
void EffectSlot::selectKind(std::int32_t kind) {
    IFxEffect* next = effect(kind);
    if (active_ && active_ != next) active_->requestReset();
    knobsPending_ = false;
    currentKind_ = kind;
    active_ = next;
    equalPower_ = fxTypeFullWet(kind);
    if (next) {
        pushKnobs();
        next->setTempo(tempo_);
    }
}

void EffectSlot::updateMixLaw() {
    const float m = std::clamp(mixTarget_, 0.0f, 1.0f);
    double dry = 1.0;
    double wet = 0.0;
    // The ends are set exactly, because cos(pi / 2) in floating point leaves a tiny dry remainder.
    // Halfway, at 0.5, both gains are about 0.707.
    if (m >= 1.0f) {
        dry = 0.0;
        wet = 1.0;
    } else if (m > 0.0f) {
        const double angle = static_cast<double>(m) * std::numbers::pi * 0.5;
        dry = std::cos(angle);
        wet = std::sin(angle);
    }
    for (auto& mixer : mixers_) {
        // Target and current gain are set together, so nothing is left to glide.
        mixer.dryTarget = mixer.dryGain = dry;
        mixer.wetTarget = mixer.wetGain = wet;
    }
}

std::int32_t EffectSlot::latency() const {
    if (!active_) return 0;
    const std::int32_t own = active_->latencySamples();
    const std::int32_t total = resampled_ ? 2 * own + vesh::dsp::HalfBandResampler::kDelay : own;
    // process wraps its read index only once, which holds only while the delay stays below the
    // ring size.
    return std::clamp<std::int32_t>(total, 0, ringSize_ - 1);
}

void EffectSlot::runEffect(float* left, float* right, std::int32_t m, bool fresh) {
    if (!resampled_) {
        active_->process(left, right, m);
        return;
    }
    // Coming in from silence the filters start empty, like the effect.
    if (fresh)
        for (auto& r : resamplers_) r.clear();
    auto& rl = resamplers_[0];
    // The phase is read before the pushes below move it on, since the way back must use the same
    // host samples.
    auto& rr = resamplers_[1];
    // Both channels share the phase: the host samples that run the effect.
    const bool oddFirst = rl.oddPhase;
    std::int32_t k = 0;
    for (std::int32_t i = 0; i < m; ++i) {
        double d = 0.0;
        if (rl.push(left[i], d)) halfLeft_[static_cast<std::size_t>(k++)] = static_cast<float>(d);
    }
    if (right) {
        std::int32_t j = 0;
        for (std::int32_t i = 0; i < m; ++i) {
            double d = 0.0;
            if (rr.push(right[i], d)) halfRight_[static_cast<std::size_t>(j++)] = static_cast<float>(d);
        }
    } else {
        // The right filter gets no samples in mono, so its phase is copied to keep both channels
        // in step for a later stereo block.
        rr.oddPhase = rl.oddPhase;
    }
    active_->process(halfLeft_.data(), right ? halfRight_.data() : nullptr, k);
    const auto back = [m, oddFirst](vesh::dsp::HalfBandResampler& r, float* io, const float* half) {
        std::int32_t j = 0;
        for (std::int32_t i = 0; i < m; ++i) {
            // With oddFirst false, samples 0, 2 and 4 each pull a new network sample and 1 and 3
            // take the held output; with it true the roles swap.
            const bool network = ((i & 1) != 0) == oddFirst;
            io[i] = static_cast<float>(network ? r.pull(half[j++]) : r.heldOutput);
        }
    };
    back(rl, left, halfLeft_.data());
    if (right) back(rr, right, halfRight_.data());
}

void EffectSlot::setTempo(double bpm) {
    // The negated test also turns away NaN. The tempo is kept even without an active effect, and
    // selectKind passes it to the next one.
    if (!(bpm > 0.0) || bpm == tempo_) return;
    tempo_ = bpm;
    if (active_) active_->setTempo(bpm);
}

void EffectSlot::requestKind(std::int32_t kind) {
    requestedKind_ = kind;
    // While the slot is still audible only the request is stored; process makes the switch once
    // the fade is at zero.
    if (kind != currentKind_ && fade_ <= 0.0f) selectKind(kind);
}

// A NaN mix fails mix == mix and becomes 0.
void EffectSlot::setMix(float mix) { mixTarget_ = std::clamp(mix == mix ? mix : 0.0f, 0.0f, 1.0f); }

void EffectSlot::setKnob(std::int32_t index, float value) {
    if (index < 0 || index >= kKnobs) return;
    knobs_[static_cast<std::size_t>(index)] = value;
    // While a set is pending, values are only stored, so the effect gets them together when it is
    // silent.
    if (active_ && !knobsPending_) active_->setKnob(index, value);
}

void EffectSlot::markKnobsPending() {
    // At silence no fade is needed, and setKnob goes straight to the effect.
    if (fade_ > 0.0f && active_) knobsPending_ = true;
}

void EffectSlot::reset() {
    for (auto& e : effects_)
        if (e) e->reset();
    std::fill(ringLeft_.begin(), ringLeft_.end(), 0.0f);
    std::fill(ringRight_.begin(), ringRight_.end(), 0.0f);
    ringPos_ = 0;
    for (auto& r : resamplers_) r.clear();
    // Waiting changes are applied at once, with no fade. selectKind already pushes the knobs, so
    // the next test matters only when the kind stays the same.
    if (requestedKind_ != currentKind_) selectKind(requestedKind_);
    if (knobsPending_) {
        knobsPending_ = false;
        pushKnobs();
    }
    fade_ = fadeTargetOn() ? 1.0f : 0.0f;
    mixCurrent_ = mixTarget_;
    updateMixLaw();
}

void EffectSlot::process(float* left, float* right, std::int32_t n) {
    if (n < 1 || !left) return;
    const std::int32_t m = std::min(block_, n);
    // A slot that was never prepared has no buffers to work with.
    if (dryLeft_.size() < static_cast<std::size_t>(m)) return;

    if (requestedKind_ != currentKind_ && fade_ <= 0.0f) selectKind(requestedKind_);
    if (knobsPending_ && fade_ <= 0.0f) {
        knobsPending_ = false;
        pushKnobs();
    }
    const std::int32_t lat = latency();

    const float target = fadeTargetOn() ? 1.0f : 0.0f;
    const float f0 = fade_;
    const float most = static_cast<float>(m) * fadeStep_;
    // The fade moves by at most the block's share: 64 samples at 48000 Hz change it by 64/480,
    // about 0.13.
    float f1 = f0 + std::clamp(target - f0, -most, most);
    // Float steps must not leave a fade a hair short of its end.
    if (std::fabs(target - f1) < 0.5f * fadeStep_) f1 = target;
    fade_ = f1;

    const float mix0 = mixCurrent_;
    const float mix1 = mixTarget_;
    mixCurrent_ = mix1;

    const bool audible = f0 > 0.0f || f1 > 0.0f;
    // Fully faded in and fully wet under the linear law, the effect's output is the result, so no
    // dry copy or blend is needed.
    const bool unity = !equalPower_ && f0 == 1.0f && f1 == 1.0f && mix0 == 1.0f && mix1 == 1.0f;
    float* dryL = dryLeft_.data();
    float* dryR = dryRight_.data();

    bool effectRuns = audible;
    if (ringSize_ < 2) {
        if (audible && !unity) {
            std::copy(left, left + m, dryL);
            if (right) std::copy(right, right + m, dryR);
        }
    } else {
        // The ring is fed even while the slot is silent, so the dry path has no gap when a fade
        // starts. Writing before reading lets a latency of 0 return the current sample. With size
        // 5, position 1 and latency 3 the read index is -2, which wraps to 3.
        std::int32_t pos = ringPos_;
        for (std::int32_t i = 0; i < m; ++i) {
            std::int32_t read = pos - lat;
            if (read < 0) read += ringSize_;
            ringLeft_[static_cast<std::size_t>(pos)] = left[i];
            dryL[i] = ringLeft_[static_cast<std::size_t>(read)];
            if (right) {
                ringRight_[static_cast<std::size_t>(pos)] = right[i];
                dryR[i] = ringRight_[static_cast<std::size_t>(read)];
            }
            if (++pos == ringSize_) pos = 0;
        }
        ringPos_ = pos;
    }
    if (effectRuns && (!active_ || !active_->isIdle())) effectRuns = false;

    if (!effectRuns) {
        // The delayed dry signal replaces the input, so the slot's latency stays the same when the
        // effect is not heard. At latency 0 the input is already the output.
        if (lat > 0) {
            std::copy(dryL, dryL + m, left);
            if (right) std::copy(dryR, dryR + m, right);
        }
        // An effect that stops being idle is cut, not faded.
        if (audible) fade_ = 0.0f;
        return;
    }

    runEffect(left, right, m, f0 <= 0.0f);
    // Switched off and silent now: the effect is reset on the worker, so it
    // comes back without what it held.
    if (f1 <= 0.0f && !on_) active_->requestReset();
    if (unity) return;

    const float invM = 1.0f / static_cast<float>(m);
    if (!equalPower_) {
        for (std::int32_t i = 0; i < m; ++i) {
            // t ends at exactly 1 on the last sample, so the next block carries on from the values
            // reached here. Four samples give 0.25, 0.5, 0.75 and 1.
            const float t = static_cast<float>(i + 1) * invM;
            const float g = (mix0 + (mix1 - mix0) * t) * (f0 + (f1 - f0) * t);
            left[i] = dryL[i] + (left[i] - dryL[i]) * g;
            if (right) right[i] = dryR[i] + (right[i] - dryR[i]) * g;
        }
        return;
    }

    // The gains jump to the new mix while the slot is silent.
    if (f0 <= 0.0f) updateMixLaw();
    for (auto& mixer : mixers_) mixer.setMix(mix1, 1.0);
    const bool full = f0 == 1.0f && f1 == 1.0f;
    for (std::int32_t i = 0; i < m; ++i) {
        const float t = static_cast<float>(i + 1) * invM;
        const float g = f0 + (f1 - f0) * t;
        const auto yl = static_cast<float>(mixers_[0].mix(dryL[i], left[i]));
        // The fade blends from the plain delayed dry signal to the mixer's output, so at zero fade
        // the dry signal has full level whatever the mix.
        left[i] = full ? yl : dryL[i] + (yl - dryL[i]) * g;
        if (right) {
            const auto yr = static_cast<float>(mixers_[1].mix(dryR[i], right[i]));
            right[i] = full ? yr : dryR[i] + (yr - dryR[i]) * g;
        }
    }
}

}  // namespace OlvarenVesh
