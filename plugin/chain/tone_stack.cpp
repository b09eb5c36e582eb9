/*
 * Filters a block in place through three biquads in series, whose gains glide towards their
 * targets. Setting targets changes no coefficient by itself: processing moves the gains a little
 * and recomputes the filters at a fixed sample spacing. When all gains and targets are exactly
 * zero the block is left untouched. A new sample rate should be followed by a reset, which brings
 * the coefficients into line with it.
 */
#include "plugin/chain/tone_stack.h"

#include <algorithm>
#include <cmath>

namespace OlvarenVesh {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBassHz = 150.0;
constexpr double kMiddleHz = 425.0;
constexpr double kMiddleQ = 0.7;
constexpr double kTrebleHz = 1800.0;
constexpr double kSnapDb = 0.005;

// Dividing by a0 makes the leading denominator term 1, so tick() can leave it out.
void normalise(ToneStack::Biquad& f, double b0, double b1, double b2, double a0, double a1, double a2) {
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
}

// Shelves with slope 1 (Audio EQ Cookbook).
void shelf(ToneStack::Biquad& f, bool high, double hz, double gainDb, double rate) {
    // Dividing by 40 gives the square root of the linear gain, as the formulas apply it twice: +12
    // dB gives about 2, and the shelf reaches about 4. At 0 dB numerator and denominator are equal
    // and the filter passes its input.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * kPi * hz / rate;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / 2.0 * std::sqrt(2.0);
    const double k = 2.0 * std::sqrt(a) * alpha;
    if (high)
        normalise(f, a * ((a + 1) + (a - 1) * c + k), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - k),
                  (a + 1) - (a - 1) * c + k, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - k);
    else
        normalise(f, a * ((a + 1) - (a - 1) * c + k), 2 * a * ((a - 1) - (a + 1) * c), a * ((a + 1) - (a - 1) * c - k),
                  (a + 1) + (a - 1) * c + k, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - k);
}

void peak(ToneStack::Biquad& f, double hz, double q, double gainDb, double rate) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * kPi * hz / rate;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    normalise(f, 1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

}  // namespace

void ToneStack::setSampleRate(double rate) {
    sampleRate_ = rate > 0.0 ? rate : 48000.0;
    // Applied once per 16 samples, this gives a time constant of 20 ms: at 48000 Hz each step
    // covers about 1.65 percent of the remaining distance.
    smoothing_ = 1.0 - std::exp(-800.0 / sampleRate_);
}

void ToneStack::setTargets(double bassDb, double middleDb, double trebleDb) {
    target_[0] = bassDb;
    target_[1] = middleDb;
    target_[2] = trebleDb;
}

void ToneStack::reset() {
    std::copy(target_, target_ + 3, current_);
    for (auto& f : filters_) f.s1 = f.s2 = 0.0;
    updateCoefficients();
    // Makes the next block begin with an update instead of finishing an old interval.
    countdown_ = 0;
}

void ToneStack::glide() {
    for (int b = 0; b < 3; ++b) {
        current_[b] += (target_[b] - current_[b]) * smoothing_;
        // The glide alone only approaches its target; snapping makes the values equal, which the
        // exact test for flat gains in process() depends on.
        if (std::fabs(target_[b] - current_[b]) < kSnapDb) current_[b] = target_[b];
    }
}

void ToneStack::updateCoefficients() {
    shelf(filters_[0], false, kBassHz, current_[0], sampleRate_);
    peak(filters_[1], kMiddleHz, kMiddleQ, current_[1], sampleRate_);
    shelf(filters_[2], true, kTrebleHz, current_[2], sampleRate_);
}

void ToneStack::process(float* samples, int count) {
    const bool flat = current_[0] == 0.0 && current_[1] == 0.0 && current_[2] == 0.0 && target_[0] == 0.0 &&
                      target_[1] == 0.0 && target_[2] == 0.0;
    if (flat) {
        // Old filter states are dropped once on becoming flat, so they cannot sound when a gain is
        // raised later.
        if (!cleared_) {
            for (auto& f : filters_) f.s1 = f.s2 = 0.0;
            cleared_ = true;
        }
        return;
    }
    cleared_ = false;
    int pos = 0;
    while (pos < count) {
        // The countdown carries over between calls, so update spacing does not depend on block
        // size: a block of 24 uses 16 samples, then 8, and leaves 8 for the next.
        if (countdown_ < 1) {
            glide();
            updateCoefficients();
            countdown_ = kUpdateInterval;
        }
        const int m = std::min<int>(countdown_, count - pos);
        for (int i = pos; i < pos + m; ++i) {
            double y = samples[i];
            for (auto& f : filters_) y = f.tick(y);
            samples[i] = static_cast<float>(y);
        }
        countdown_ -= m;
        pos += m;
    }
}

}  // namespace OlvarenVesh
