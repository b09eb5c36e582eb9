#include "dsp/reverb/octave_shifter.h"

#include <algorithm>
#include <cmath>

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
    input_.assign(n, 0.0f);
    output_.assign(n, 0.0f);
    accumulator_.assign(2 * n, 0.0);
    frame_.assign(n, 0.0);
    window_.resize(n);
    for (std::size_t i = 0; i < n; ++i) window_[i] = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / n_);
    for (auto* v : {&re_, &im_, &lastPhase_, &synthPhase_, &magnitude_, &frequency_}) v->assign(bins, 0.0);
    reset();
}

void OctaveShifter::reset() {
    std::fill(input_.begin(), input_.end(), 0.0f);
    std::fill(output_.begin(), output_.end(), 0.0f);
    std::fill(accumulator_.begin(), accumulator_.end(), 0.0);
    for (auto* v : {&re_, &im_, &lastPhase_, &synthPhase_, &magnitude_, &frequency_}) std::fill(v->begin(), v->end(), 0.0);
    fill_ = n_ - hop_;
}

void OctaveShifter::processFrame() {
    const std::int32_t n = n_;
    const std::int32_t half = n / 2;
    for (std::int32_t i = 0; i < n; ++i) frame_[i] = input_[i] * window_[i];
    fft_.forward(frame_.data(), re_.data(), im_.data());

    const double expected = kTwoPi * hop_ / n;  // phase advance per hop of bin 1
    const double toBins = static_cast<double>(n) / hop_ / kTwoPi;
    magnitude_[0] = 0.0;
    frequency_[0] = 0.0;
    magnitude_[half] = 0.0;
    frequency_[half] = half;
    for (std::int32_t k = 1; k < half; ++k) {
        magnitude_[k] = std::sqrt(re_[k] * re_[k] + im_[k] * im_[k]);
        const double phi = std::atan2(im_[k], re_[k]);
        const double delta = wrapPi(phi - lastPhase_[k] - expected * k);
        lastPhase_[k] = phi;
        frequency_[k] = k + delta * toBins;
    }

    const double ampScale = 1.0 / std::sqrt(ratio_);
    re_[0] = im_[0] = re_[half] = im_[half] = 0.0;
    for (std::int32_t k = 1; k < half; ++k) {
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
    fft_.inverse(re_.data(), im_.data(), frame_.data());

    for (std::int32_t i = 0; i < n; ++i) accumulator_[i] += frame_[i] * window_[i] * kOverlapGain;
    for (std::int32_t i = 0; i < hop_; ++i) output_[i] = static_cast<float>(accumulator_[i]);
    std::copy(accumulator_.begin() + hop_, accumulator_.end(), accumulator_.begin());
    std::fill(accumulator_.end() - hop_, accumulator_.end(), 0.0);
    std::copy(input_.begin() + hop_, input_.end(), input_.begin());
}

}  // namespace vesh::dsp
