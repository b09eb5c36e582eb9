#pragma once

#include <memory>

namespace OlvarenVesh {

// The input noise gate as the audio processor sees it: mono, in place, with
// zero latency.
class IGateStage {
public:
    virtual ~IGateStage() = default;
    virtual void prepare(double sampleRate, int maxBlock) = 0;
    virtual void reset() = 0;
    virtual void setParams(bool on, float thresholdDb, float releaseMs) = 0;
    virtual void process(float* x, int n) = 0;
    virtual int latencySamples() const { return 0; }
};

std::unique_ptr<IGateStage> makeGateStage();

}  // namespace OlvarenVesh
