#pragma once

#include "dsp/pedals/param_info.h"

namespace vesh::dsp {

// The stereo, block-processing face of an effect. Every effect has zero
// latency; processing is in place.
class Effect {
public:
    virtual ~Effect() = default;
    virtual const char* id() const = 0;
    virtual const char* displayName() const = 0;
    virtual void prepare(double sampleRate, int maxBlock) = 0;
    virtual void reset() = 0;
    virtual int numParams() const = 0;
    virtual const ParamInfo& paramInfo(int index) const = 0;
    virtual void setParam(int index, float value) = 0;
    virtual float getParam(int index) const = 0;
    virtual void setBypass(bool bypassed) = 0;
    virtual bool isBypassed() const = 0;
    virtual void setTempo(double /*bpm*/) {}
    virtual int latencySamples() const { return 0; }
    virtual void process(float* left, float* right, int n) = 0;
};

}  // namespace vesh::dsp
