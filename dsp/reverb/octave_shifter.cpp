#include "dsp/reverb/octave_shifter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesh::dsp {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Squared periodic Hann windows at a quarter-frame hop sum to 1.5.
constexpr double kOverlapGain = 2.0 / 3.0;

// Into -pi .. pi and 0 .. 2 pi; floor is far cheaper than fmod here.
double wrapPi(double a) { return a - kTwoPi * std::floor((a + kPi) / kTwoPi); }
double wrapTwoPi(double a) { return a - kTwoPi * std::floor(a / kTwoPi); }

}  // namespace

void OctaveShifter::prepare(double fs, double ratio) {
    rate_ = fs;
    ratio_ = ratio;
    n_ = fs <= 64000.0 ? 2048 : (fs <= 128000.0 ? 4096 : 8192);
    hop_ = n_ / 4;
    fft_.prepare(n_);
    const auto n = static_cast<std::size_t>(n_);
    const std::size_t bins = n / 2 + 1;
    ring_.assign(2 * n, 0.0f);
    ringMask_ = 2 * n_ - 1;
    playing_.assign(static_cast<std::size_t>(hop_), 0.0f);
    next_.assign(static_cast<std::size_t>(hop_), 0.0f);
    accumulator_.assign(n, 0.0);
    frame_.assign(n, 0.0);
    window_.resize(n);
    for (std::size_t i = 0; i < n; ++i) window_[i] = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / n_);
    for (auto* v : {&re_, &im_, &lastPhase_, &synthPhase_, &magnitude_, &frequency_}) v->assign(bins, 0.0);
    // The units of one frame shared over the hop, rounded up so that a frame
    // is always done before the next one starts.
    std::int64_t total = 0;
    for (std::int32_t s = kWindow; s < kDone; ++s) {
        const std::int64_t per = static_cast<std::int64_t>(stepCount(s)) * stepCost(s);
        total += (s == kForwardStages || s == kInverseStages) ? per * fft_.stages() : per;
    }
    budget_ = (total + hop_ - 1) / hop_ + 1;
    reset();
}

void OctaveShifter::reset() {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::fill(playing_.begin(), playing_.end(), 0.0f);
    std::fill(next_.begin(), next_.end(), 0.0f);
    std::fill(accumulator_.begin(), accumulator_.end(), 0.0);
    for (auto* v : {&re_, &im_, &lastPhase_, &synthPhase_, &magnitude_, &frequency_}) std::fill(v->begin(), v->end(), 0.0);
    write_ = 0;
    fill_ = 0;
    playPos_ = 0;
    step_ = kDone;
    stage_ = 0;
    pos_ = 0;
}

// A frame is complete: the one computed over the last hop starts playing,
// and this one is computed over the next.
void OctaveShifter::startFrame() {
    if (step_ != kDone) work(INT64_MAX);  // cannot happen with budget_; keeps frames whole
    const bool computed = step_ == kDone && pos_ == -1;
    if (computed) std::swap(playing_, next_);
    else std::fill(playing_.begin(), playing_.end(), 0.0f);
    playPos_ = 0;
    frameStart_ = (write_ - n_) & ringMask_;
    step_ = kWindow;
    stage_ = 0;
    pos_ = 0;
}

std::int32_t OctaveShifter::stepCount(std::int32_t step) const {
    const std::int32_t m = n_ / 2;
    switch (step) {
        case kWindow:
        case kLoad:
        case kStore:
        case kOverlapAdd:
        case kShift:
            return n_;
        case kReorder:
        case kInverseReorder:
        case kUnsplit:
            return m;
        case kForwardStages:
        case kInverseStages:
            return m / 2;
        case kSplit:
            return m + 1;
        case kAnalyse:
        case kSynthesise:
            return m - 1;  // bins 1 .. N/2 - 1
        case kOutput:
            return hop_;
        default:
            return 0;
    }
}

// Costs per element in about CPU cycles, as measured on x86-64 with the
// glibc maths: a butterfly a few multiplies, a bin of the analysis a square
// root and an arc tangent, of the synthesis a sine, a cosine and the
// interpolation. Where they are off, the samples of a hop cost unevenly.
std::int32_t OctaveShifter::stepCost(std::int32_t step) {
    switch (step) {
        case kForwardStages:
        case kInverseStages:
        case kUnsplit:
            return 6;
        case kReorder:
        case kInverseReorder:
            return 2;
        case kSplit:
            return 9;
        case kAnalyse:
            return 50;
        case kSynthesise:
            return 80;
        default:
            return 1;
    }
}

void OctaveShifter::work(std::int64_t units) {
    while (units > 0 && step_ != kDone) {
        const std::int32_t count = stepCount(step_);
        const std::int32_t cost = stepCost(step_);
        const std::int64_t fits = (units + cost - 1) / cost;
        const auto take = static_cast<std::int32_t>(std::min<std::int64_t>(count - pos_, fits));
        runStep(step_, pos_, pos_ + take);
        units -= static_cast<std::int64_t>(take) * cost;
        pos_ += take;
        if (pos_ < count) continue;
        pos_ = 0;
        if ((step_ == kForwardStages || step_ == kInverseStages) && ++stage_ < fft_.stages()) continue;
        stage_ = 0;
        if (++step_ == kDone) pos_ = -1;  // marks a computed frame
    }
}

void OctaveShifter::runStep(std::int32_t step, std::int32_t from, std::int32_t to) {
    const std::int32_t half = n_ / 2;
    const double expected = kTwoPi * hop_ / n_;  // phase advance per hop of bin 1
    switch (step) {
        case kWindow:
            for (std::int32_t i = from; i < to; ++i)
                frame_[i] = ring_[static_cast<std::size_t>((frameStart_ + i) & ringMask_)] * window_[i];
            break;
        case kLoad:
            fft_.load(frame_.data(), from, to);
            break;
        case kReorder:
        case kInverseReorder:
            fft_.reorder(from, to);
            break;
        case kForwardStages:
            fft_.butterflies(stage_, false, from, to);
            break;
        case kInverseStages:
            fft_.butterflies(stage_, true, from, to);
            break;
        case kSplit:
            fft_.split(re_.data(), im_.data(), from, to);
            break;
        case kAnalyse: {
            const double toBins = static_cast<double>(n_) / hop_ / kTwoPi;
            if (from == 0) {
                magnitude_[0] = 0.0;
                frequency_[0] = 0.0;
                magnitude_[half] = 0.0;
                frequency_[half] = half;
            }
            for (std::int32_t k = from + 1; k < to + 1; ++k) {
                magnitude_[k] = std::sqrt(re_[k] * re_[k] + im_[k] * im_[k]);
                const double phi = std::atan2(im_[k], re_[k]);
                const double delta = wrapPi(phi - lastPhase_[k] - expected * k);
                lastPhase_[k] = phi;
                frequency_[k] = k + delta * toBins;
            }
            break;
        }
        case kSynthesise: {
            const double ampScale = 1.0 / std::sqrt(ratio_);
            if (from == 0) re_[0] = im_[0] = re_[half] = im_[half] = 0.0;
            for (std::int32_t k = from + 1; k < to + 1; ++k) {
                const double v = k / ratio_;
                const auto j = static_cast<std::int32_t>(v);
                if (j < 1 || j + 1 > half) {
                    re_[k] = im_[k] = 0.0;
                    continue;
                }
                const double f = v - j;
                const double freq = ((1.0 - f) * frequency_[j] + f * frequency_[j + 1]) * ratio_;
                const double amp = ((1.0 - f) * magnitude_[j] + f * magnitude_[j + 1]) * ampScale;
                const double phase = wrapTwoPi(synthPhase_[k] + freq * expected);
                synthPhase_[k] = phase;
                re_[k] = amp * std::cos(phase);
                im_[k] = amp * std::sin(phase);
            }
            break;
        }
        case kUnsplit:
            fft_.unsplit(re_.data(), im_.data(), from, to);
            break;
        case kStore:
            fft_.store(frame_.data(), from, to);
            break;
        case kOverlapAdd:
            for (std::int32_t i = from; i < to; ++i) accumulator_[i] += frame_[i] * window_[i] * kOverlapGain;
            break;
        case kOutput:
            for (std::int32_t i = from; i < to; ++i) next_[static_cast<std::size_t>(i)] = static_cast<float>(accumulator_[i]);
            break;
        case kShift:
            // Ascending, so each value is read before it is overwritten.
            for (std::int32_t i = from; i < to; ++i) accumulator_[i] = i + hop_ < n_ ? accumulator_[i + hop_] : 0.0;
            break;
        default:
            break;
    }
}

}  // namespace vesh::dsp
