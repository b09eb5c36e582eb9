/*
 * Turns a decoded WAV into one or two IRs at sampleRate and plays them; prepareIr commits the new
 * file, IRs and convolvers only after preparation has succeeded.
 */
#include "dsp/cab/user_wav_cab_ir.h"

#include <utility>

#include "dsp/conv/make_convolver.h"

namespace vesh::dsp {

void UserWavCabIR::prepare(double rate) {
    // Stored even with no file loaded, so a later prepareIr uses this rate.
    sampleRate = rate;
    // A copy: prepareIr stores its argument over wav_.
    if (!wav_.mono.empty()) prepareIr(WavData(wav_));
}

void UserWavCabIR::buildConvolvers() {
    convolverLeft_ = makeConvolver(leftIr_, preferFast);
    convolverRight_ = makeConvolver(rightIr_, preferFast);
}

void UserWavCabIR::processStereo(const float* in, float* outL, float* outR, int n) {
    if (convolverRight_)
        processTrueStereo(convolverLeft_.get(), convolverRight_.get(), in, outL, outR, n);
    else
        CabIR::processStereo(in, outL, outR, n);
}

bool UserWavCabIR::prepareIr(const WavData& wav) {
    std::vector<double> left;
    std::vector<double> right;
    std::string message;
    // Results go to locals, so a failure changes only error_.
    const bool ok = wav.isStereo() ? wav.prepareStereo(sampleRate, &left, &right, &message)
                                   : wav.prepareMono(sampleRate, &left, &message);
    if (!ok) {
        error_ = std::move(message);
        return false;
    }
    wav_ = wav;
    leftIr_ = std::move(left);
    // For a mono file right is still empty here, which clears the right IR of an earlier stereo
    // file and so ends true stereo once the convolvers are rebuilt.
    rightIr_ = std::move(right);
    buildConvolvers();
    error_.clear();
    return true;
}

std::unique_ptr<UserWavCabIR> makeUserWavCabIR() { return std::make_unique<UserWavCabIR>(); }

}  // namespace vesh::dsp
