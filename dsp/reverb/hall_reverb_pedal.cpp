/*
 * Turns one input sample into one wet reverb sample and keeps level, tone and mode changes smooth
 * around the tank. Setters write targets, a periodic control tick glides towards them and derives
 * the wet and shimmer gains, and the sample path runs DC block, predelay, tank and output filters.
 * In shimmer mode the tank's output also passes the octave shifter and diffusers and re-enters the
 * tank one sample later. selectedMode_ is the mode asked for, activeMode_ the one the tank is
 * built for; a fade joins them at zero gain. onPrepare must come before audio, as it fills the
 * tank's length tables.
 */
#include "dsp/reverb/hall_reverb_pedal.h"

#include <algorithm>
#include <cmath>

#include "dsp/pedals/glide.h"
#include "dsp/pedals/clamp_unit.h"
#include "dsp/reverb/decay_rules.h"
#include "dsp/reverb/reverb_designs.h"

using vesh::dsp::clampUnit;

namespace {

constexpr double kLnMillion = 13.815510557964274;  // ln(10^6)
constexpr double kShimmerMs[3] = {7.1, 11.3, 16.9};
constexpr double kShimmerGain[3] = {0.55, -0.55, 0.55};
// A fade counts as complete this close to its end, so accumulated rounding
// of 1/(0.01 fs) steps never costs an extra sample.
constexpr double kFadeEnd = 1e-9;

}  // namespace

void HallReverbPedal::setParam(int index, float value) {
    switch (index) {
        case 0: frame_.mix = value; break;
        case 1: frame_.decay = value; break;
        case 2: frame_.tone = value; break;
        case 3: {
            // Five modes share 0 .. 1 in steps of 0.25, rounded to the nearest: 0.6 gives 2.4, so
            // mode 2.
            const double scaled = std::round(4.0 * clampUnit(value));
            selectedMode_ = std::clamp(static_cast<std::int32_t>(scaled), 0, 4);
            if (!frame_.primed) {
                activeMode_ = selectedMode_;
                if (kModeType[activeMode_] != tank_.type) tank_.switchType(kModeType[activeMode_]);
                reverbReset();
            } else if (selectedMode_ == activeMode_) {
                if (fadeDir_ == -1) fadeDir_ = +1;  // back in, no rebuild
            } else if (fadeDir_ == 0) {
                // Starts from rest only. A choice made during a fade-out is picked up at zero
                // gain, one made during a fade-in when modeFadeStep reaches full gain.
                fadeDir_ = -1;
            }
            break;
        }
        default: return;
    }
    reverbUpdateParams();
}

void HallReverbPedal::onPrepare(double rate) {
    const double fs = rate > 0.0 ? rate : 48000.0;
    tank_.prepare(fs);
    shifter_.prepare(fs, 2.0);
    shimmerHighPass_.setCoeffs(vesh::dsp::designHighPass(150.0, vesh::dsp::kReverbQ, fs));
    shimmerLowPass_.setCoeffs(vesh::dsp::designLowPass(std::min(0.45 * fs, 9000.0), vesh::dsp::kReverbQ, fs));
    for (int j = 0; j < 3; ++j) {
        const double samples = kShimmerMs[j] / 1000.0 * fs;
        shimmerDiffusers_[j].delay.allocate(
            vesh::dsp::ringSizeFor(static_cast<std::int64_t>(std::ceil(samples)), vesh::dsp::kFixedAllpassMargin));
        // Rounded, while the ring was sized from the ceiling, so the length cannot exceed the size
        // asked for: 11.3 ms at 48 kHz is 542.4, giving 542 against 543.
        shimmerDiffusers_[j].length = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(samples)));
        shimmerDiffusers_[j].gain = kShimmerGain[j];
    }
    frame_.prepare(fs, static_cast<std::int32_t>(std::lround(0.018 * fs)), kSilenceFactor);
    // 10 ms in equal steps, 1/480 at 48 kHz; the floor keeps a step from exceeding 1.
    fadeStep_ = 1.0 / std::max(0.01 * fs, 1.0);
    activeMode_ = selectedMode_;
    if (kModeType[activeMode_] != tank_.type) tank_.switchType(kModeType[activeMode_]);
    reverbReset();
    fadeDir_ = 0;
    fadeGain_ = 1.0;
    inputGain_ = 1.0;
    // Must precede the update below, which then jumps to its targets instead of gliding.
    frame_.primed = false;
    reverbUpdateParams();
}

double HallReverbPedal::dampingOfTone() const {
    const double t = clampUnit(frame_.tone);
    // Two straight pieces that meet at 0.6 for tone 0.3; tone 0.65 gives 0.75. The tank multiplies
    // the decay time by this for the high band.
    const double r = t <= 0.3 ? 0.4 + t * 2.0 / 3.0 : 0.6 + (t - 0.3) * 3.0 / 7.0;
    return std::clamp(r, 0.05, 2.0);
}

void HallReverbPedal::reverbUpdateParams() {
    const double t = clampUnit(frame_.tone);
    const double dc = clampUnit(frame_.decay);
    const std::int32_t mode = frame_.primed ? activeMode_ : selectedMode_;
    tank_.logDecayTarget = std::log(std::max(vesh::dsp::decayFromTable(decayTable(mode), dc), 0.05));
    tank_.logDampTarget = std::log(dampingOfTone());
    // Geometric between the corner frequencies, so equal tone steps are equal pitch ratios: tone
    // 0.65 gives about 11225 Hz.
    const double cutoff = t <= 0.3 ? 5500.0 * std::pow(9000.0 / 5500.0, t / 0.3)
                                   : 9000.0 * std::pow(14000.0 / 9000.0, (t - 0.3) / 0.7);
    logCutoffTarget_ = std::log(cutoff);
    if (!frame_.primed) {
        tank_.logDecay = tank_.logDecayTarget;
        tank_.logDamp = tank_.logDampTarget;
        logCutoff_ = logCutoffTarget_;
        tank_.storedT = -1.0;
        tank_.firstCompute = true;
        toneLowPass_.setNow(vesh::dsp::designLowPass(std::min(std::exp(logCutoff_), 0.45 * frame_.sampleRate),
                                                     vesh::dsp::kReverbQ, frame_.sampleRate));
    }
    reverbUpdateWetGain();
    if (!frame_.primed) frame_.mixer.jumpToTargets();
}

void HallReverbPedal::reverbUpdateWetGain() {
    const double fs = frame_.sampleRate;
    const double t = frame_.primed ? std::exp(tank_.logDecay)
                                   : vesh::dsp::decayFromTable(decayTable(activeMode_), clampUnit(frame_.decay));
    double meanLoop = 0.0;
    for (double total : tank_.lineTotal) meanLoop += total;
    meanLoop = std::max(meanLoop / 8.0, 1.0);
    // The reciprocal of 1/d, the sum of the loop's energy over its repeats. A mean loop of 3000
    // samples at 2 s and 48 kHz gives d = 0.54; expm1 stays accurate when long decays make the
    // exponent tiny.
    const double d = std::expm1(meanLoop * kLnMillion / (std::max(t, 0.001) * fs));
    const double typeGain2 = tank_.typeGain * tank_.typeGain;

    shimmerGain_ = 0.0;
    if (activeMode_ == kShimmer) {
        const double r = frame_.primed ? std::exp(tank_.logDamp) : dampingOfTone();
        // None up to 0.6 s, all of it from 1.0 s.
        const double amount = 0.5 * std::clamp((t - 0.6) * 2.5, 0.0, 1.0);
        if (amount > 0.0) {
            // Estimates the tail's energy, which grows with the decay time, so the injection
            // shrinks by its square root. The same 3000-sample loop at 2 s with typeGain 1 gives e
            // = 2.32 and a shimmer gain of 0.39.
            const double e = t * fs * typeGain2 * std::max(r, 1.0) / (kLnMillion * meanLoop);
            shimmerGain_ = amount * 0.85 * std::sqrt(2.0) / std::sqrt(std::max(e, 1e-12));
        }
    }
    const double wetScale = kModeGain[activeMode_] / std::sqrt(std::max(typeGain2 / d, 1e-12));
    frame_.mixer.setMix(frame_.mix, wetScale);
}

void HallReverbPedal::reverbControlTick() {
    if (vesh::dsp::glideTowards(logCutoff_, logCutoffTarget_, frame_.toneGlide)) {
        const double fs = frame_.sampleRate;
        toneLowPass_.setRamped(vesh::dsp::designLowPass(std::min(std::exp(logCutoff_), 0.45 * fs), vesh::dsp::kReverbQ, fs),
                               vesh::dsp::ReverbFrame::kControlPeriod);
    }
    reverbUpdateWetGain();
    // A running mode fade holds the silence count where it is.
    if (frame_.silencePeriod(tank_.tankEnergy, shimmerState_ * shimmerState_, fadeDir_ != 0)) {
        // Reset first, then mark asleep, because the reset also clears the frame.
        reverbReset();
        frame_.asleep = true;
    }
}

void HallReverbPedal::modeFadeStep() {
    fadeGain_ += fadeDir_ * fadeStep_;
    if (fadeGain_ >= 1.0 - kFadeEnd) {
        fadeGain_ = 1.0;
        // A mode chosen during the fade-in starts the next fade-out here.
        fadeDir_ = selectedMode_ != activeMode_ ? -1 : 0;
    } else if (fadeGain_ <= kFadeEnd) {
        fadeGain_ = 0.0;
        activeMode_ = selectedMode_;
        if (kModeType[activeMode_] != tank_.type) tank_.switchType(kModeType[activeMode_]);
        reverbReset();
        // On a primed frame this sets targets only, so the current values are copied by hand
        // below. The wet gain is then computed again, since the call inside still read the old
        // logDecay.
        reverbUpdateParams();
        tank_.logDecay = tank_.logDecayTarget;
        tank_.logDamp = tank_.logDampTarget;
        tank_.storedT = -1.0;
        tank_.firstCompute = true;
        reverbUpdateWetGain();
        // The input fades in too, so the emptied network is not hit by a sudden step.
        inputGain_ = 0.0;
        fadeDir_ = +1;
    }
}

void HallReverbPedal::reverbReset() {
    tank_.reset();
    shifter_.reset();
    shimmerHighPass_.clear();
    shimmerLowPass_.clear();
    for (auto& d : shimmerDiffusers_) d.clear();
    shimmerState_ = 0.0;
    frame_.clear();
    toneLowPass_.clear();
}

double HallReverbPedal::reverbSample(double x) {
    // Returning here also holds the control counter and any mode fade where they are.
    if (!frame_.wake(x)) return 0.0;
    if (frame_.controlCounter == 0) reverbControlTick();
    frame_.controlCounter = (frame_.controlCounter + 1) % vesh::dsp::ReverbFrame::kControlPeriod;
    if (fadeDir_ != 0) modeFadeStep();

    double y = frame_.dcBlock(x);
    if (inputGain_ < 1.0) {
        inputGain_ = std::min(1.0, inputGain_ + fadeStep_);
        y *= inputGain_;
    }
    const double u = frame_.predelayStep(y);
    double out;
    if (activeMode_ == kShimmer) {
        // Uses the previous sample's shimmerState_, which is what makes the feedback loop
        // computable. The gain is applied here, so a new value acts at once on the stored signal.
        out = tank_.process(u, shimmerState_ * shimmerGain_);
        double s = shimmerHighPass_.process(out);
        s = shifter_.process(s);
        s = shimmerLowPass_.process(s);
        for (auto& d : shimmerDiffusers_) s = d.process(s);
        shimmerState_ = s;
    } else {
        out = tank_.process(u, 0.0);
    }
    out = tank_.compHigh.process(out);
    out = frame_.outHighPass.process(out);
    out = toneLowPass_.process(out);
    // Applied after the shimmer tap, so a fade changes what is heard and not what recirculates.
    out *= fadeGain_;
    frame_.notePeak(out);
    return out;
}
