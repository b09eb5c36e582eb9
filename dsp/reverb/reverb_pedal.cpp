/*
 * Turns the mix, decay and tone parameters into targets for the tank, tone shelf and mixer, and
 * produces the wet signal sample by sample. Audio passes the DC blocker, predelay, tank, output
 * high-pass and tone shelf in that order. Every 32 awake samples a control tick moves the tone
 * gain, refreshes the wet level and tests for silence. Until the first sample sets primed,
 * parameter changes take effect at once; afterwards decay, damping and tone glide.
 */
#include "dsp/reverb/reverb_pedal.h"

#include <algorithm>
#include <cmath>

#include "dsp/pedals/clamp_unit.h"
#include "dsp/reverb/decay_rules.h"
#include "dsp/reverb/reverb_designs.h"

using vesh::dsp::clampUnit;

namespace {

constexpr double kLnMillion = 13.815510557964274;  // ln(10^6)

}  // namespace

void ReverbPedal::setParam(int index, float value) {
    switch (index) {
        case 0: frame_.mix = value; break;
        case 1: frame_.decay = value; break;
        case 2: frame_.tone = value; break;
        default: return;
    }
    reverbUpdateParams();
}

void ReverbPedal::onPrepare(double rate) {
    const double fs = rate > 0.0 ? rate : 48000.0;
    tank_.prepare(fs);
    // The half-rate path delays the tank by 30 samples; the predelay absorbs it.
    const auto nominal = static_cast<std::int32_t>(std::lround(0.018 * fs));
    frame_.prepare(fs, nominal - (tank_.factor == 2 ? vesh::dsp::HalfBandResampler::kDelay : 0), kSilenceFactor);
    reverbReset();
    // Must precede the update below, so that the new rate starts at its targets instead of gliding
    // from old values.
    frame_.primed = false;
    reverbUpdateParams();
}

vesh::dsp::BiquadCoeffs ReverbPedal::toneShelfCoeffs() const {
    return vesh::dsp::designHighShelf(3000.0, toneGainDb_, frame_.sampleRate);
}

void ReverbPedal::reverbUpdateParams() {
    const double t = clampUnit(frame_.tone);
    const double dc = clampUnit(frame_.decay);
    tank_.logDecayTarget = std::log(std::max(vesh::dsp::decayFromTable(kDecayTable, dc), 0.05));
    // Both branches meet at t = 0.3 with 0.6, and t = 1 gives 1.0. The tone gain below shares the
    // knee: -3 dB at 0, 0 dB at 0.3 and +6 dB at 1.
    const double r = t <= 0.3 ? 0.45 + 0.5 * t : 0.6 + (t - 0.3) * 4.0 / 7.0;
    tank_.logDampTarget = std::log(std::clamp(r, 0.05, 2.0));
    toneGainTargetDb_ = t <= 0.3 ? 10.0 * t - 3.0 : (t - 0.3) * 60.0 / 7.0;
    if (!frame_.primed) {
        tank_.logDecay = tank_.logDecayTarget;
        tank_.logDamp = tank_.logDampTarget;
        toneGainDb_ = toneGainTargetDb_;
        // The tank's decay time is at least 0.35, so -1 never matches and forces a redesign.
        tank_.storedT = -1.0;
        tank_.firstCompute = true;
        toneShelf_.setNow(toneShelfCoeffs());
    }
    reverbUpdateWetGain();
    if (!frame_.primed) frame_.mixer.jumpToTargets();
}

void ReverbPedal::reverbUpdateWetGain() {
    // While running, follows the gliding decay so the level moves together with the tail.
    const double t = frame_.primed ? std::exp(tank_.logDecay)
                                   : vesh::dsp::decayFromTable(kDecayTable, clampUnit(frame_.decay));
    const double d = std::expm1(tank_.meanLoop * kLnMillion / (std::max(std::max(t, 0.35), 0.001) * tank_.tankRate));
    // d is 1/g^2 - 1 for the loop gain g of that decay, so the wet level holds
    // steady as the decay changes.
    const double wetScale = 1.07 / std::sqrt(std::max(2.25 / d, 1e-12));
    frame_.mixer.setMix(frame_.mix, wetScale);
}

void ReverbPedal::reverbControlTick() {
    if (toneGainDb_ != toneGainTargetDb_) {
        toneGainDb_ += (toneGainTargetDb_ - toneGainDb_) * frame_.toneGlide;
        // Snapping ends the glide, after which the shelf is no longer redesigned every tick.
        if (std::fabs(toneGainDb_ - toneGainTargetDb_) < 1e-6) toneGainDb_ = toneGainTargetDb_;
        toneShelf_.setRamped(toneShelfCoeffs(), vesh::dsp::ReverbFrame::kControlPeriod);
    }
    reverbUpdateWetGain();
    if (frame_.silencePeriod(tank_.tankEnergy, 0.0, false)) {
        reverbReset();
        // Must follow the reset, which clears asleep.
        frame_.asleep = true;
    }
}

void ReverbPedal::reverbReset() {
    frame_.clear();
    toneShelf_.clear();
    tank_.reset();
}

double ReverbPedal::reverbSample(double x) {
    // While asleep nothing advances; the first nonzero sample wakes the reverb and is itself
    // processed.
    if (!frame_.wake(x)) return 0.0;
    if (frame_.controlCounter == 0) reverbControlTick();
    frame_.controlCounter = (frame_.controlCounter + 1) % vesh::dsp::ReverbFrame::kControlPeriod;
    const double u = frame_.predelayStep(frame_.dcBlock(x));
    double out = tank_.process(u);
    out = frame_.outHighPass.process(out);
    out = toneShelf_.process(out);
    frame_.notePeak(out);
    return out;
}
