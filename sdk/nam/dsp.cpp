#include "sdk/nam/dsp.h"

#include <algorithm>

namespace nam {

DSP::DSP(int inChannels, int outChannels, double expectedSampleRate)
    : inChannels_(inChannels), outChannels_(outChannels), expectedSampleRate_(expectedSampleRate) {}

DSP::~DSP() = default;

void DSP::setMaxBufferSize(int maxBlock) {
    maxBlock_ = std::max(1, maxBlock);
    prewarmIn_.assign(static_cast<size_t>(maxBlock_) * static_cast<size_t>(std::max(1, inChannels_)), 0.0f);
    prewarmOut_.assign(static_cast<size_t>(maxBlock_) * static_cast<size_t>(std::max(1, outChannels_)), 0.0f);
    prewarmInPtr_.resize(static_cast<size_t>(std::max(1, inChannels_)));
    prewarmOutPtr_.resize(static_cast<size_t>(std::max(1, outChannels_)));
    pieceIn_.resize(static_cast<size_t>(std::max(0, inChannels_)));
    pieceOut_.resize(static_cast<size_t>(std::max(0, outChannels_)));
    for (size_t c = 0; c < prewarmInPtr_.size(); ++c) prewarmInPtr_[c] = prewarmIn_.data() + c * static_cast<size_t>(maxBlock_);
    for (size_t c = 0; c < prewarmOutPtr_.size(); ++c)
        prewarmOutPtr_[c] = prewarmOut_.data() + c * static_cast<size_t>(maxBlock_);
}

void DSP::process(float** input, float** output, int numFrames) {
    if (numFrames <= 0) return;
    if (maxBlock_ <= 0) return;  // unreachable: every model sizes itself when built
    if (numFrames <= maxBlock_) {
        processBlock(input, output, numFrames);
        return;
    }
    for (int done = 0; done < numFrames; done += maxBlock_) {
        for (size_t c = 0; c < pieceIn_.size(); ++c) pieceIn_[c] = input[c] + done;
        for (size_t c = 0; c < pieceOut_.size(); ++c) pieceOut_[c] = output[c] + done;
        processBlock(pieceIn_.data(), pieceOut_.data(), std::min(maxBlock_, numFrames - done));
    }
}

void DSP::reset(double sampleRate, int maxBlock) {
    sampleRate_ = sampleRate;
    setMaxBufferSize(maxBlock);
    if (prewarmOnReset_) prewarm();
}

void DSP::prewarm() {
    const int total = prewarmSamples();
    if (total <= 0) return;
    if (maxBlock_ <= 0) setMaxBufferSize(kDefaultMaxBlock);
    // Whole blocks, like a host would feed them; the model is settled after the receptive field anyway.
    for (int done = 0; done < total; done += maxBlock_) {
        std::fill(prewarmIn_.begin(), prewarmIn_.end(), 0.0f);
        process(prewarmInPtr_.data(), prewarmOutPtr_.data(), maxBlock_);
    }
}

}  // namespace nam
