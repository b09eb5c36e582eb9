/*
 * Shared playback paths for the cabinet sources: the dry input is copied into the output buffers
 * first, then convolved there in place.
 */
#include "dsp/cab/cab_ir.h"

#include <algorithm>

namespace vesh::dsp {

namespace {

void copySamples(const float* from, float* to, int n) {
    // std::copy_n must not write into the start of its own source range, so a shared buffer skips
    // the copy.
    if (from != to && n > 0) std::copy_n(from, n, to);
}

}  // namespace

void CabIR::runConvolver(CabConvolver* convolver, float* io, int n) {
    // Without a convolver the buffer keeps the dry samples already in it.
    if (convolver && n > 0) convolver->process(io, n);
}

void CabIR::processStereo(const float* in, float* outL, float* outR, int n) {
    copySamples(in, outL, n);
    processMono(outL, n);
    copySamples(outL, outR, n);
}

void CabIR::processTrueStereo(CabConvolver* left, CabConvolver* right, const float* in, float* outL, float* outR,
                              int n) {
    copySamples(in, outR, n);
    copySamples(in, outL, n);
    runConvolver(left, outL, n);
    runConvolver(right, outR, n);
}

}  // namespace vesh::dsp
