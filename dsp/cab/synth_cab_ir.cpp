/*
 * Pairs a cabinet loader with a convolver built from its IR; prepare, rebuild and select each end
 * in a new convolver, so the tail of earlier input is dropped.
 */
#include "dsp/cab/synth_cab_ir.h"

#include <utility>

#include "dsp/conv/make_convolver.h"

namespace vesh::dsp {

SynthCabIR::SynthCabIR(std::string folder) : folder_(std::move(folder)) { rebuild(); }

void SynthCabIR::prepare(double rate) {
    sampleRate = rate;
    rebuild();
}

void SynthCabIR::rebuild() {
    auto loader = std::make_unique<GeneratedCabLoader>(sampleRate);
    loader->folder = folder_;
    // Both separators count: the folder text may come from either kind of system.
    if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') loader->folder += '/';
    if (synthIndex_ != 0) loader->select(synthIndex_);
    loader_ = std::move(loader);
    convolver_ = makeConvolver(loader_->ir, preferFast);
}

bool SynthCabIR::select(int index) {
    // Stored even if loading fails, so a later rebuild tries a nonzero index again.
    synthIndex_ = index;
    loader_->select(index);
    convolver_ = makeConvolver(loader_->ir, preferFast);
    return loader_->error.empty();
}

std::unique_ptr<SynthCabIR> makeSynthCabIR(std::string folder) { return std::make_unique<SynthCabIR>(std::move(folder)); }

}  // namespace vesh::dsp
