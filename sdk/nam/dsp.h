#pragma once

#include <vector>

#include "sdk/nam/fast_kernels.h"

namespace nam {

// A model that turns input channels into output channels, one block at a time.
//
// Life cycle: build (through the model factory), optionally setPrewarmOnReset(true), then
// reset(sampleRate, maxBlock) before processing; process() then accepts any number of frames and does not
// allocate. A freshly built model is already sized for blocks of kDefaultMaxBlock.
class DSP {
public:
    static constexpr int kDefaultMaxBlock = 512;

    DSP(int inChannels, int outChannels, double expectedSampleRate);
    virtual ~DSP();
    DSP(const DSP&) = delete;
    DSP& operator=(const DSP&) = delete;

    // input[c] and output[c] point at numFrames samples of channel c. A call longer than maxBufferSize()
    // is played as consecutive blocks of at most that length, so no model overruns its buffers.
    void process(float** input, float** output, int numFrames);

    // Sizes every buffer for blocks of up to maxBlock frames (at least 1), clears all history, and
    // prewarms when prewarm-on-reset is on.
    virtual void reset(double sampleRate, int maxBlock);

    // Feeds silence in blocks of maxBufferSize() until at least prewarmSamples() frames were processed.
    virtual void prewarm();

    // Frames of silence that settle the model: its receptive field (0 when it needs none).
    virtual int prewarmSamples() const { return prewarmSamples_; }

    virtual void setPrewarmOnReset(bool on) { prewarmOnReset_ = on; }
    bool prewarmOnReset() const { return prewarmOnReset_; }

    int numInputChannels() const { return inChannels_; }
    int numOutputChannels() const { return outChannels_; }
    int maxBufferSize() const { return maxBlock_; }

    // The rate the model was trained at; -1 when the file does not say.
    double expectedSampleRate() const { return expectedSampleRate_; }
    bool hasExpectedSampleRate() const { return expectedSampleRate_ > 0.0; }
    // The rate of the last reset; 0 before any reset.
    double sampleRate() const { return sampleRate_; }

    // The kernels the model (its active part, for a container) runs on: specialised for its shape, or
    // the generic graph.
    virtual KernelPath kernelPath() const { return KernelPath::Generic; }
    bool usesSpecialisedKernels() const { return kernelPath() != KernelPath::Generic; }

    // True when the model runs correctly at any host rate without resampling.
    virtual bool adaptsToAnySampleRate() const { return false; }

    bool hasLoudness() const { return hasLoudness_; }
    double loudness() const { return loudness_; }
    void setLoudness(double dB) { loudness_ = dB, hasLoudness_ = true; }
    bool hasInputLevel() const { return hasInputLevel_; }
    double inputLevel() const { return inputLevel_; }
    void setInputLevel(double dBu) { inputLevel_ = dBu, hasInputLevel_ = true; }
    bool hasOutputLevel() const { return hasOutputLevel_; }
    double outputLevel() const { return outputLevel_; }
    void setOutputLevel(double dBu) { outputLevel_ = dBu, hasOutputLevel_ = true; }

protected:
    // One block of 1..maxBufferSize() frames.
    virtual void processBlock(float** input, float** output, int numFrames) = 0;
    // Resizes buffers and clears history. Derived classes call the base first.
    virtual void setMaxBufferSize(int maxBlock);
    void setPrewarmSampleCount(int n) { prewarmSamples_ = n; }

private:
    int inChannels_;
    int outChannels_;
    double expectedSampleRate_;
    double sampleRate_ = 0.0;
    int maxBlock_ = 0;
    int prewarmSamples_ = 0;
    bool prewarmOnReset_ = false;
    bool hasLoudness_ = false, hasInputLevel_ = false, hasOutputLevel_ = false;
    double loudness_ = 0.0, inputLevel_ = 0.0, outputLevel_ = 0.0;
    std::vector<float> prewarmIn_, prewarmOut_;
    std::vector<float*> prewarmInPtr_, prewarmOutPtr_;
    std::vector<float*> pieceIn_, pieceOut_;  // channel pointers into a long call
};

}  // namespace nam
