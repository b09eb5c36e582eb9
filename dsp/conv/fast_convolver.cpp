/*
 * Runs the FastEngine built from the taps over the caller's buffer in place, with a DenormalGuard
 * alive for the whole call.
 */
#include "dsp/conv/fast_convolver.h"

#include "dsp/support/denormal_guard.h"

namespace vesh::dsp::cab_detail {

FastConvolver::FastConvolver(const std::vector<double>& ir) {
    makeFastEngine(ir, engine_);
}

FastConvolver::~FastConvolver() = default;

void FastConvolver::process(float* io, int n) {
    if (n <= 0) return;
    DenormalGuard guard;
    engine_->process(io, n);
}

}  // namespace vesh::dsp::cab_detail
