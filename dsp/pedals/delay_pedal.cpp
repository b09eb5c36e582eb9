/*
 * Delays a mono signal through a circular buffer with feedback, a sine-modulated read position and
 * a dry/wet mix. Parameter and tempo changes set targets, and the per-sample path glides or
 * crossfades towards them so that the sound doesn't jump. onPrepare sizes the buffer and has to
 * run before there is an effect; until then the input passes through. Until the first processed
 * sample, primed_ is false and new settings apply at once.
 */
#include "dsp/pedals/delay_pedal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/pedals/clamp_unit.h"
#include "dsp/pedals/glide.h"
#include "dsp/pedals/non_finite_guard.h"
#include "dsp/support/denormal_guard.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

void DelayPedal::setParam(int index, float v) {
    const double c = vesh::dsp::clampUnit(v);
    switch (index) {
        case 0:
            // Uses the raw value: NaN compares false and switches sync off.
            sync_ = v >= 0.5f;
            break;
        case 1: {
            // NaN is singled out because converting it to an integer is undefined. A value of 0.5
            // gives round(2.5) = 3, the eighth note.
            const double n = std::isnan(v) ? 0.0 : std::round(5.0 * static_cast<double>(v));
            note_ = n < 0.0 ? 0 : (n > 5.0 ? 5 : static_cast<std::int32_t>(n));
            break;
        }
        case 2:
            timeMs_ = 20.0 + 1180.0 * c;
            break;
        case 3:
            // The ceiling of 0.88 keeps the loop gain below 1, so repeats die away.
            feedback_ = 0.88 * c;
            break;
        case 4:
            mix_ = c;
            mixer_.setMix(c, 1.0);
            if (!primed_) mixer_.jumpToTargets();
            break;
        case 5:
            modRateHz_ = 0.05 + 5.95 * c;
            lfoIncrement_ = kTwoPi * modRateHz_ / sampleRate_;
            break;
        case 6:
            modDepthMs_ = 8.0 * c;
            break;
        default:
            return;
    }
    updateDelayTime();
}

void DelayPedal::setTempo(double bpm) {
    // The negated range test also turns away NaN. Keeping tempoBpm_ in this range makes the
    // division in updateDelayTime harmless.
    if (!(bpm > 1.0 && bpm < 999.0) || bpm == tempoBpm_) return;
    tempoBpm_ = bpm;
    updateDelayTime();
}

void DelayPedal::updateDelayTime() noexcept {
    // At 120 bpm an eighth note lasts 60000 / 120 * 0.5 = 250 ms, which is 12000 samples at 48000
    // Hz.
    const double ms = sync_ ? 60000.0 / tempoBpm_ * kDelayNoteBeats[note_] : timeMs_;
    // Whole samples let readTap fetch an unmodulated delay without interpolating.
    double d = std::round(ms * 0.001 * sampleRate_);
    const double longest = std::floor(maxDelay_);
    if (d > longest) d = longest;
    if (d < 2.0) d = 2.0;
    targetDelay_ = d;
    if (!primed_) currentDelay_ = targetDelay_;
}

void DelayPedal::onPrepare(double rate) {
    const double fs = rate > 0.0 ? rate : 48000.0;
    sampleRate_ = fs;
    // 3 s plus room for the modulation and the interpolation taps.
    const auto needed = static_cast<std::uint64_t>(std::ceil(3.008 * fs)) + 8;
    // A power of two lets a bit mask do the wrapping. At 48000 Hz, 144392 samples are needed and
    // 262144 are allocated.
    std::uint64_t size = 1;
    while (size < needed) size <<= 1;
    line_.assign(static_cast<std::size_t>(size), 0.0f);
    mask_ = static_cast<std::uint32_t>(size - 1);
    writeIndex_ = 0;
    maxDelay_ = 3.0 * fs;
    const long fade = std::lround(0.05 * fs);
    // At least 1, since processWet divides by it.
    crossfadeLen_ = fade > 1 ? static_cast<std::int32_t>(fade) : 1;
    dcCoeff_ = std::exp(-kTwoPi * 20.0 / fs);
    // Time constant of 20 ms for feedback and depth; the mixer below uses 10 ms.
    smoothCoeff_ = 1.0 - std::exp(-50.0 / fs);
    lfoPhase_ = 0.0;
    dcPrevIn_ = 0.0;
    dcPrevOut_ = 0.0;
    lfoIncrement_ = kTwoPi * modRateHz_ / fs;
    mixer_.coefficient = 1.0 - std::exp(-100.0 / fs);
    mixer_.setMix(mix_, 1.0);
    mixer_.jumpToTargets();
    // Makes the next processed sample adopt feedback and depth directly instead of gliding from
    // old values.
    primed_ = false;
    updateDelayTime();
    crossfading_ = false;
    currentDelay_ = targetDelay_;
}

// A non-finite value in the line would keep circulating through the feedback, so the stored audio
// and both DC blocker states are zeroed together. Settings and positions stay.
void DelayPedal::clearLine() noexcept {
    std::fill(line_.begin(), line_.end(), 0.0f);
    dcPrevIn_ = 0.0;
    dcPrevOut_ = 0.0;
}

double DelayPedal::processImpl(double x) {
    // Unprepared there is no line to read: pass the dry signal.
    if (line_.empty()) return x;
    double dry = x;
    const double wet = vesh::dsp::guardNonFinite(
        x,
        [&](double in) {
            // The dry side takes the same input value the wet path was given.
            dry = in;
            vesh::dsp::DenormalGuard guard;
            return processWet(in);
        },
        [this] { clearLine(); });
    return mixer_.mix(dry, wet);
}

double DelayPedal::processWet(double x) noexcept {
    if (!primed_) {
        feedbackSmoothed_ = feedback_;
        depthSmoothed_ = modDepthMs_;
        primed_ = true;
    }
    vesh::dsp::glideTowards(feedbackSmoothed_, feedback_, smoothCoeff_);
    vesh::dsp::glideTowards(depthSmoothed_, modDepthMs_, smoothCoeff_);

    // Zero depth yields an offset of exactly 0, which selects readTap's direct path. A depth of 4
    // ms swings by 192 samples either way at 48000 Hz.
    const double offset = depthSmoothed_ <= 0.0 ? 0.0 : depthSmoothed_ * 0.001 * sampleRate_ * std::sin(lfoPhase_);
    lfoPhase_ += lfoIncrement_;
    if (lfoPhase_ > kTwoPi) lfoPhase_ -= kTwoPi;

    // A target that changes during a crossfade waits until it ends, because nextDelay_ must stay
    // fixed while it is faded in.
    if (!crossfading_ && targetDelay_ != currentDelay_) {
        nextDelay_ = targetDelay_;
        crossfadePos_ = 0;
        crossfading_ = true;
    }
    double y = readTap(currentDelay_, offset);
    if (crossfading_) {
        const double y2 = readTap(nextDelay_, offset);
        ++crossfadePos_;
        if (crossfadePos_ >= crossfadeLen_) {
            // On this last step t is 1 and y equals the new tap, so the switch is seamless.
            currentDelay_ = nextDelay_;
            crossfading_ = false;
        }
        const double t = static_cast<double>(crossfadePos_) / static_cast<double>(crossfadeLen_);
        // Smoothstep weight with a flat start and end: t = 0.25 gives 0.15625.
        y += (y2 - y) * t * t * (3.0 - 2.0 * t);
    }

    // The DC blocker sits in the loop only: the wet output is the tap itself.
    const double h = dcCoeff_ * dcPrevOut_ + (y - dcPrevIn_);
    dcPrevIn_ = y;
    dcPrevOut_ = h;
    // Written after the taps are read, so the line holds the input plus the filtered, scaled
    // repeat.
    line_[writeIndex_] = static_cast<float>(h * feedbackSmoothed_ + x);
    writeIndex_ = (writeIndex_ + 1) & mask_;
    return y;
}

// Positions count back from the write index, so a delay of d samples reads
// the input of d samples ago.
double DelayPedal::readTap(double delay, double offset) const noexcept {
    if (offset == 0.0) {
        const auto k = static_cast<std::uint32_t>(static_cast<std::int64_t>(delay));
        // The unsigned subtraction may wrap; the mask makes it right again. Write index 1 and k =
        // 3 give the second-last slot.
        return line_[(writeIndex_ - k) & mask_];
    }
    double p = delay + offset;
    // The same 3.008 s that onPrepare allocates; its 8 extra samples cover the taps behind k.
    const double longest = 3.008 * sampleRate_;
    if (p > longest) p = longest;
    // At least 2 keeps the tap at k - 1 on samples already written, and the negation catches NaN.
    if (!(p >= 2.0)) p = 2.0;
    const auto k = static_cast<std::uint32_t>(p);
    const double f = p - static_cast<double>(k);
    const double y0 = line_[(writeIndex_ - k) & mask_];
    const double y1 = line_[(writeIndex_ - k - 1) & mask_];
    const double y2 = line_[(writeIndex_ - k - 2) & mask_];
    const double ym1 = line_[(writeIndex_ - k + 1) & mask_];
    // Coefficients of the cubic through four neighbouring samples: f = 0 gives y0, and f
    // approaching 1 leads to y1, so moving across a sample boundary makes no jump.
    const double c1 = y1 - ym1 / 3.0 - y0 / 2.0 - y2 / 6.0;
    const double c2 = (y1 + ym1) / 2.0 - y0;
    const double c3 = (y0 - y1) / 2.0 + (y2 - ym1) / 6.0;
    return ((c3 * f + c2) * f + c1) * f + y0;
}
