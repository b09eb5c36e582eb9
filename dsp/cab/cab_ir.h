#pragma once

// An IR source: the impulse response of one cabinet microphone (or of a
// finished microphone and room mix) at the stage's rate, with the convolvers
// that play it. Made and prepared off the audio thread; only its owner calls
// it, and it never changes while the audio thread plays it.

#include <string>
#include <vector>

#include "dsp/conv/cab_convolver.h"

namespace vesh::dsp {

class CabIR {
public:
    virtual ~CabIR() = default;

    // "impulse", "mic_pack", "synth" or "user_wav".
    virtual const char* kind() const = 0;
    // Derives the IR(s) for the rate.
    virtual void prepare(double sampleRate) = 0;
    // New convolvers from the current IR(s); this also clears their state.
    virtual void buildConvolvers() = 0;
    virtual bool isReady() const = 0;
    virtual int latencySamples() const { return 0; }
    // n samples in place through the left convolver; unchanged without one.
    virtual void processMono(float* io, int n) = 0;
    // in may be the same buffer as outL. Base: mono processing of outL,
    // copied to outR.
    virtual void processStereo(const float* in, float* outL, float* outR, int n);
    virtual bool isStereo() const { return false; }
    // Empty when the source loaded without error.
    virtual const std::string& info() const = 0;
    // The left (or mono) IR and the right IR; null when absent.
    virtual const std::vector<double>* irLeft() const { return nullptr; }
    virtual const std::vector<double>* irRight() const { return nullptr; }

    // Passed to makeConvolver whenever the source makes a convolver.
    bool preferFast = false;

protected:
    static void runConvolver(CabConvolver* convolver, float* io, int n);
    // True stereo: in is copied to outR before outL, so an input shared
    // with either output is read before it is overwritten.
    static void processTrueStereo(CabConvolver* left, CabConvolver* right, const float* in, float* outL,
                                  float* outR, int n);
};

}  // namespace vesh::dsp
