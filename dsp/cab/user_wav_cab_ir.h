#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dsp/cab/cab_ir.h"
#include "dsp/ir/wav_data.h"

namespace vesh::dsp {

// The user's own WAV file: a two-channel file plays true stereo, any other
// its channel average. Keeps the decoded file to prepare it again at
// another rate.
class UserWavCabIR final : public CabIR {
public:
    const char* kind() const override { return "user_wav"; }
    void prepare(double rate) override;
    void buildConvolvers() override;
    bool isReady() const override { return convolverLeft_ != nullptr; }
    void processMono(float* io, int n) override { runConvolver(convolverLeft_.get(), io, n); }
    void processStereo(const float* in, float* outL, float* outR, int n) override;
    bool isStereo() const override { return convolverRight_ != nullptr; }
    const std::string& info() const override { return error_; }
    const std::vector<double>* irLeft() const override { return convolverLeft_ ? &leftIr_ : nullptr; }
    const std::vector<double>* irRight() const override { return convolverRight_ ? &rightIr_ : nullptr; }

    // Prepares the source from a decoded file at sampleRate. On failure the
    // message goes to info() and the previous IRs stay.
    bool prepareIr(const WavData& wav);

    double sampleRate = 48000.0;  // set by the maker before prepareIr

private:
    WavData wav_;
    std::vector<double> leftIr_;
    std::vector<double> rightIr_;  // empty for a mono file
    std::unique_ptr<CabConvolver> convolverLeft_;
    std::unique_ptr<CabConvolver> convolverRight_;
    std::string error_;
};

std::unique_ptr<UserWavCabIR> makeUserWavCabIR();

}  // namespace vesh::dsp
