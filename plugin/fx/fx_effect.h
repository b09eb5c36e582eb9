#pragma once

#include <memory>

namespace OlvarenVesh {

// The audio processor's handle on one effect of one type. The host's main
// thread builds, prepares, resets and destroys it; the audio thread calls the
// rest. While isIdle() is false the effect is being reset elsewhere and must
// not be processed.
class IFxEffect {
public:
    virtual ~IFxEffect() = default;
    virtual void prepare(double sampleRate, int maxBlock) = 0;
    virtual void reset() = 0;
    virtual void requestReset() {}
    virtual bool isIdle() const { return true; }
    virtual void setTempo(double /*bpm*/) {}
    virtual void setKnob(int knob, float value) = 0;
    // In place; right may be null (mono).
    virtual void process(float* left, float* right, int n) = 0;
    virtual int latencySamples() const { return 0; }
};

// The FX slot of an effect type (1 compressor, 2 EQ, 3 flanger, 4 phaser,
// 5 delay, 6 spring reverb, 7 hall reverb); null for any other type.
std::unique_ptr<IFxEffect> makeFxSlot(int type);

}  // namespace OlvarenVesh
