#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dsp/cab/cab_ir.h"

namespace vesh::dsp {

// A ready-made IR, mono or true stereo, already at the stage's rate: the
// microphone and room mixes of a cabinet build.
class ImpulseCabIR final : public CabIR {
public:
    // An empty left IR drops the right one too; an empty IR gets no convolver.
    ImpulseCabIR(std::vector<double> left, std::vector<double> right, bool preferFast);

    const char* kind() const override { return "impulse"; }
    void prepare(double) override {}
    void buildConvolvers() override;
    bool isReady() const override { return convolverLeft_ != nullptr; }
    void processMono(float* io, int n) override;
    void processStereo(const float* in, float* outL, float* outR, int n) override;
    bool isStereo() const override { return convolverRight_ != nullptr; }
    const std::string& info() const override;
    const std::vector<double>* irLeft() const override { return convolverLeft_ ? &left_ : nullptr; }
    const std::vector<double>* irRight() const override { return convolverRight_ ? &right_ : nullptr; }

private:
    std::vector<double> left_;
    std::vector<double> right_;  // empty for mono
    std::unique_ptr<CabConvolver> convolverLeft_;
    std::unique_ptr<CabConvolver> convolverRight_;
};

std::unique_ptr<ImpulseCabIR> makeImpulseCabIR(std::vector<double> left, std::vector<double> right,
                                               bool preferFast);

}  // namespace vesh::dsp
