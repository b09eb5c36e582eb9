#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dsp/cab/cab_ir.h"
#include "dsp/ir/generated_cab.h"

namespace vesh::dsp {

// A generated cabinet: the built-in filter IR or a WAV file of the
// generated-cabinet folder. Reads its file again on every rebuild.
class SynthCabIR final : public CabIR {
public:
    // Narrow text (UTF-8 here); rebuilds at once.
    explicit SynthCabIR(std::string folder);

    const char* kind() const override { return "synth"; }
    void prepare(double rate) override;
    void buildConvolvers() override { rebuild(); }
    bool isReady() const override { return true; }
    void processMono(float* io, int n) override { runConvolver(convolver_.get(), io, n); }
    const std::string& info() const override { return loader_->error; }
    const std::vector<double>* irLeft() const override { return &loader_->ir; }

    // A fresh loader at sampleRate on the folder, the chosen file, and its
    // convolver.
    void rebuild();
    // True when the generated IR of this index loaded without error; a file
    // that fails keeps the previous IR playing.
    bool select(int index);

    const GeneratedCabLoader& loader() const { return *loader_; }

    double sampleRate = 48000.0;  // set by the maker before rebuild

private:
    std::string folder_;
    int32_t synthIndex_ = 0;  // 0 the filter IR, 1..3 a file of the folder
    std::unique_ptr<GeneratedCabLoader> loader_;
    std::unique_ptr<CabConvolver> convolver_;
};

std::unique_ptr<SynthCabIR> makeSynthCabIR(std::string folder);

}  // namespace vesh::dsp
