#pragma once

#include <vector>

namespace vesh {

// A hand-vectorised form of one amp model's network. It computes the same
// function as the model's generic graph up to the last bits of float
// precision and keeps its own state. Owned by exactly one ParametricWaveNet;
// used by one thread at a time.
class FusedNet {
public:
    virtual ~FusedNet() = default;

    virtual int channels() const = 0;
    virtual int knobCount() const = 0;
    // Samples of silence that prewarm() runs.
    virtual int receptiveField() const = 0;
    // Largest kernel pass.
    virtual int maxBlock() const = 0;
    // Pass size max(1, n); sizes and zero-fills every buffer and history and
    // clears the prewarmed state.
    virtual void setMaxBlock(int n) = 0;
    // knobCount() values, taken at once.
    virtual void setKnobs(const float* knobs) = 0;
    // Any n (cut into passes); n <= 0 does nothing; in may equal out.
    virtual void process(const float* in, float* out, int n) = 0;
    // Knobs move linearly to newKnobs, reaching them on the last sample;
    // n <= 0 does nothing and keeps the knobs.
    virtual void processKnobRamp(const float* in, float* out, int n, const float* newKnobs) = 0;
    virtual void prewarm() = 0;
    // Back to the settled state without running the network; nothing before
    // the first prewarm.
    virtual void reset() = 0;
    virtual bool isPrewarmed() const = 0;

    // The settled state for a snapshot; a network that keeps none says false.
    virtual bool exportState(int* block, std::vector<float>* knobs, std::vector<float>* settled) {
        (void)block;
        (void)knobs;
        (void)settled;
        return false;
    }
    virtual bool importState(int block, const std::vector<float>& knobs, const std::vector<float>& settled) {
        (void)block;
        (void)knobs;
        (void)settled;
        return false;
    }
};

}  // namespace vesh
