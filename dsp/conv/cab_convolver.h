#pragma once

namespace vesh::dsp {

// Zero-latency in-place convolution of a mono float signal with one fixed
// impulse response: the first output sample already carries the first tap.
// Built whole from its IR; a new IR (or a reset) means a new convolver.
// process() allocates nothing, takes no lock and may run on the audio thread.
class CabConvolver {
public:
    virtual ~CabConvolver() = default;
    // Filters io[0..n-1] in place; n <= 0 does nothing.
    virtual void process(float* io, int n) = 0;
};

}  // namespace vesh::dsp
