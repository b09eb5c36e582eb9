/*
 * Holds a finished IR pair, builds a convolver for each, and takes the true stereo path only when
 * a right convolver exists; otherwise the base class copies the mono result to both sides.
 */
#include "dsp/cab/impulse_cab_ir.h"

#include <utility>

#include "dsp/conv/make_convolver.h"

namespace vesh::dsp {

ImpulseCabIR::ImpulseCabIR(std::vector<double> left, std::vector<double> right, bool fast)
    : left_(std::move(left)), right_(std::move(right)) {
    // Set before buildConvolvers, which reads it for both sides.
    preferFast = fast;
    // A right IR on its own would otherwise report stereo while the left side played dry.
    if (left_.empty()) right_.clear();
    buildConvolvers();
}

void ImpulseCabIR::buildConvolvers() {
    convolverLeft_ = makeConvolver(left_, preferFast);
    convolverRight_ = makeConvolver(right_, preferFast);
}

void ImpulseCabIR::processMono(float* io, int n) { runConvolver(convolverLeft_.get(), io, n); }

void ImpulseCabIR::processStereo(const float* in, float* outL, float* outR, int n) {
    if (convolverRight_)
        processTrueStereo(convolverLeft_.get(), convolverRight_.get(), in, outL, outR, n);
    else
        CabIR::processStereo(in, outL, outR, n);
}

const std::string& ImpulseCabIR::info() const {
    // Static because the caller gets a reference, which must outlive this call.
    static const std::string none;
    return none;
}

std::unique_ptr<ImpulseCabIR> makeImpulseCabIR(std::vector<double> left, std::vector<double> right,
                                               bool preferFast) {
    return std::make_unique<ImpulseCabIR>(std::move(left), std::move(right), preferFast);
}

}  // namespace vesh::dsp
