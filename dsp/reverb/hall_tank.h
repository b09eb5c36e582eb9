#pragma once

#include <cstdint>

#include "dsp/reverb/delay_ring.h"
#include "dsp/reverb/random_walk.h"
#include "dsp/reverb/reverb_biquad.h"

namespace vesh::dsp {

// Constants of one room type of the hall network.
struct HallType {
    double lineMs[2];       // shortest and longest line
    double allpassMs[2];    // shortest and longest line allpass
    double allpassGain;
    double diffuserMs[6];
    std::int32_t diffuserCount;
    double diffuserCap;
    double outputGain;
    double decayTable[5];   // seconds at decay 0, .25, .5, .75, 1
};

// Eight-line feedback network of the hall reverb at the host rate, with one
// allpass inside every line and a shimmer injection. All four room types'
// lengths are chosen at prepare and every ring is sized for the largest,
// so switching type only changes lengths and clears state.
struct HallTank {
    static constexpr int kTypes = 4;
    static constexpr int kMaxDiffusers = 6;
    static constexpr std::uint32_t kWalkSeeds[4] = {0x51a3b7, 0x51c2a6, 0x51e195, 0x520084};
    static const HallType kTypeTable[kTypes];

    double rate = 48000.0;
    std::int32_t type = 2;
    std::int32_t typeLong[kTypes][8] = {};
    std::int32_t typeShort[kTypes][8] = {};
    DelayRing lines[8];
    AllpassRing lineAllpasses[8];
    AllpassRing diffusers[kMaxDiffusers];
    std::int32_t diffuserCount = 4;
    BiquadBank8 bank;
    RampedBiquad compHigh;
    double diffuserSteps[kMaxDiffusers] = {};
    std::int32_t diffuserRamp = 0;
    bool firstCompute = true;
    double lineTotal[8] = {};
    std::int32_t lineLen[8] = {};
    double typeGain = 1.0;
    double inSign[8] = {}, shimmerWeight[8] = {}, outWeight[8] = {};
    double decayGlide = 0.0;
    double logDecay = 0.58778666490211900, logDecayTarget = 0.58778666490211900;  // ln 1.8
    double logDamp = -0.51082562376599068, logDampTarget = -0.51082562376599068;  // ln 0.6
    double storedT = -1.0, storedOne = 1.0, storedLowFreq = 300.0, storedDamp = 1.0, storedHighFreq = 4500.0;
    WalkRotations walks;
    std::int32_t tankCounter = 0;
    double tankEnergy = 0.0;

    // Allocates; prepare only.
    void prepare(double fs);
    // No allocation: lengths, gains and the next loss computation at once.
    void switchType(std::int32_t t);
    void reset();

    // One sample: u the predelayed input, z the shimmer injection.
    double process(double u, double z);
    void controlPeriod();
};

}  // namespace vesh::dsp
