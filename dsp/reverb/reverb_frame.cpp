/*
 * Sizes the shared reverb frame for a sample rate and clears its running audio state.
 */
#include "dsp/reverb/reverb_frame.h"

#include "dsp/pedals/glide.h"
#include "dsp/reverb/reverb_designs.h"

namespace vesh::dsp {

void ReverbFrame::prepare(double fs, std::int32_t predelaySamples, double silenceFactor) {
    sampleRate = fs;
    predelayLen = std::max<std::int32_t>(1, predelaySamples);
    predelay.allocate(ringSizeFor(predelayLen, kLineMargin));
    outHighPass.setCoeffs(designHighPass(250.0, kReverbQ, fs));
    // Applied once per 32 samples, this gives a 20 ms time constant; at 48 kHz each step covers
    // about 3.3% of the remaining distance.
    toneGlide = 1.0 - std::exp(-1600.0 / fs);
    dcCoeff = std::exp(-2.0 * 3.14159265358979323846 * 5.0 / fs);
    mixer.coefficient = glideCoefficient(fs);
    silenceLimit = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::ceil(fs * silenceFactor)));
}

// Leaves parameters, coefficients and primed alone.
void ReverbFrame::clear() {
    predelay.clear();
    outHighPass.clear();
    dcX1 = dcY1 = 0.0;
    controlCounter = 0;
    silenceCounter = 0;
    outputPeak = 0.0;
    inputSilent = true;
    asleep = false;
}

}  // namespace vesh::dsp
