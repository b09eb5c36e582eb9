#pragma once

#include <cstdint>
#include <vector>

#include "dsp/reverb/delay_ring.h"
#include "dsp/reverb/half_band.h"
#include "dsp/reverb/random_walk.h"
#include "dsp/reverb/reverb_biquad.h"

namespace vesh::dsp {

// Eight-line feedback network of the spring reverb: twenty stretched
// allpass stages in every line give the falling chirp, two loss banks set
// the decay per band, rotations keep the tail moving. Runs at half the host
// rate from 40 kHz up.
struct SpringTank {
    static constexpr int kStages = 20;
    static constexpr double kStageCoeff = 0.62;
    static constexpr int kDiffusers = 4;
    static constexpr std::uint32_t kWalkSeeds[4] = {0x5a17, 0x7906, 0x97f5, 0xb6e4};

    double tankRate = 48000.0;
    double hostRate = 48000.0;
    std::int32_t factor = 1;
    HalfBandResampler resampler;
    std::int32_t stageDelay = 6;  // K
    std::int32_t stageRing = 8;   // m
    std::int32_t stagePos = 0;
    std::vector<double> dispersion;  // [stage][position][line]
    DelayRing lines[8];
    AllpassRing diffusers[kDiffusers];
    std::int32_t lineLen[8] = {};
    double lineTotal[8] = {};
    double meanLoop = 2000.0;
    double inSign[8] = {};
    double outWeight[8] = {};
    BiquadBank8 lowBank, highBank;
    ReverbBiquad outHighPass80, outLowPass;
    RampedBiquad compLow, compHigh;
    double diffuserSteps[kDiffusers] = {};
    std::int32_t diffuserRamp = 0;
    bool firstCompute = true;
    double decayGlide = 0.0;
    double logDecay = -0.16251892949777494, logDecayTarget = -0.16251892949777494;  // ln 0.85
    double logDamp = -0.51082562376599068, logDampTarget = -0.51082562376599068;    // ln 0.6
    double storedT = -1.0, storedLowMult = 1.0, storedLowFreq = 300.0, storedDamp = 1.0, storedHighFreq = 4500.0;
    WalkRotations walks;
    std::int32_t tankCounter = 0;
    double tankEnergy = 0.0;

    // Allocates; prepare only.
    void prepare(double fs);
    void reset();

    // One host-rate sample through the network (or the half-rate wrapper)
    // and the tank's output voicing.
    double process(double u) {
        double y;
        if (factor == 1) {
            y = networkSample(u);
        } else {
            double v;
            y = resampler.push(u, v) ? resampler.pull(networkSample(v)) : resampler.heldOutput;
        }
        y = outHighPass80.process(y);
        y = outLowPass.process(y);
        y *= 1.5;
        y = compLow.process(y);
        return compHigh.process(y);
    }

    double networkSample(double u);
    void controlPeriod();
    // Stage group delay in samples at frequency f.
    double stageGroupDelay(double f) const;
};

}  // namespace vesh::dsp
