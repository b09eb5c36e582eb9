// The stage's low cut and high cut.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plugin/cab/stage/dsp_cab.h"

namespace OlvarenVesh {

namespace {

// Smoothing is applied once per interval, so changing this number also changes how fast the
// cut-offs glide.
constexpr int32_t kUpdateInterval = 16;

}  // namespace

// Targets are declared before the current values, so the current values copy initialized members.
DspCab::CabFilters::CabFilters()
    : targetLnLow(std::log(20.0)),
      targetLnHigh(std::log(20000.0)),
      currentLnLow(targetLnLow),
      currentLnHigh(targetLnHigh) {}

void DspCab::CabFilters::reset() {
    for (auto* section : {&highPass, &lowPass})
        for (Section& channel : *section) channel.clear();
    // Jumps straight to the targets and to the end of each fade, so playback starts without a
    // glide.
    currentLnLow = targetLnLow;
    currentLnHigh = targetLnHigh;
    lowWet = lowActive ? 1.0f : 0.0f;
    highWet = highActive ? 1.0f : 0.0f;
    designSection(std::exp(currentLnLow), true);
    designSection(std::exp(currentLnHigh), false);
    countdown = 0;
}

void DspCab::CabFilters::designSection(double frequency, bool highPassSection) {
    constexpr double q = std::numbers::sqrt2 / 2.0;
    // The upper limit keeps the cut-off below half the rate: at 44100 Hz a 20000 Hz request
    // becomes 19845 Hz.
    const double f = std::clamp(frequency, 10.0, 0.45 * sampleRate);
    const double w = 2.0 * std::numbers::pi * f / sampleRate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) * 0.5 / q;
    const double h = 1.0 + alpha;
    Section design;
    design.a1 = -2.0 * c / h;
    design.a2 = (1.0 - alpha) / h;
    if (highPassSection) {
        // The three b coefficients sum to zero, which blocks DC; in the low-pass branch they give
        // a DC gain of 1.
        design.b0 = design.b2 = (1.0 + c) / 2.0 / h;
        design.b1 = -(1.0 + c) / h;
    } else {
        design.b0 = design.b2 = (1.0 - c) / 2.0 / h;
        design.b1 = (1.0 - c) / h;
    }
    // Copies coefficients only. Replacing the whole section would wipe its running state and click
    // at each update of a glide.
    for (Section& channel : highPassSection ? highPass : lowPass) {
        channel.b0 = design.b0;
        channel.b1 = design.b1;
        channel.b2 = design.b2;
        channel.a1 = design.a1;
        channel.a2 = design.a2;
    }
}

void DspCab::CabFilters::process(float* left, float* right, int n, bool stereo) {
    // While both cuts are off and faded out the glide stands still too, and resumes from the same
    // place later.
    if (!lowActive && !highActive && lowWet == 0.0f && highWet == 0.0f) return;
    int done = 0;
    while (done < n) {
        if (countdown <= 0) {
            currentLnLow += (targetLnLow - currentLnLow) * smoothing;
            currentLnHigh += (targetLnHigh - currentLnHigh) * smoothing;
            designSection(std::exp(currentLnLow), true);
            designSection(std::exp(currentLnHigh), false);
            countdown = kUpdateInterval;
        }
        // The countdown carries over between blocks, so update spacing does not depend on block
        // size: from 0, a block of 40 runs as 16, 16 and 8, leaving 8 for the next.
        const int piece = std::min(countdown, n - done);
        for (int i = done; i < done + piece; ++i) {
            // Stepped once per frame, outside the channel loop, so left and right share the same
            // fade position.
            lowWet = lowActive ? std::min(lowWet + fadeStep, 1.0f) : std::max(lowWet - fadeStep, 0.0f);
            highWet = highActive ? std::min(highWet + fadeStep, 1.0f) : std::max(highWet - fadeStep, 0.0f);
            const int channels = stereo ? 2 : 1;
            for (int ch = 0; ch < channels; ++ch) {
                float& sample = ch == 0 ? left[i] : right[i];
                double x = sample;
                // A cut that was switched off keeps filtering until its wet share reaches 0, so it
                // fades out instead of stopping abruptly.
                if (lowWet > 0.0f) x += (highPass[ch].process(x) - x) * lowWet;
                if (highWet > 0.0f) x += (lowPass[ch].process(x) - x) * highWet;
                sample = static_cast<float>(x);
            }
        }
        countdown -= piece;
        done += piece;
    }
    if (!stereo) {
        // A later stereo block starts the right channel from the left's state.
        highPass[1] = highPass[0];
        lowPass[1] = lowPass[0];
    }
    // Once fully faded out, the old state is dropped so that the next fade-in does not start with
    // leftovers of earlier audio.
    if (!lowActive && lowWet == 0.0f)
        for (Section& channel : highPass) channel.clear();
    if (!highActive && highWet == 0.0f)
        for (Section& channel : lowPass) channel.clear();
}

}  // namespace OlvarenVesh
