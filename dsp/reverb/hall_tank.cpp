/*
 * Runs an eight-line feedback delay network whose losses set the decay time separately for low and
 * high frequencies. Each sample is diffused, added to the lines with signs, and meets there the
 * lines' own output after allpass, loss filter, rotation and Hadamard mixing. Every 32 samples
 * controlPeriod glides the decay and damping and, if they moved, redesigns the filters as ramps.
 * prepare must run first: it computes the lengths of all types, from which switchType copies one
 * set. switchType leaves the audio in the rings, so a reset should follow it.
 */
#include "dsp/reverb/hall_tank.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "dsp/pedals/glide.h"
#include "dsp/reverb/decay_rules.h"
#include "dsp/reverb/delay_lengths.h"
#include "dsp/reverb/hadamard.h"
#include "dsp/reverb/reverb_designs.h"

namespace vesh::dsp {
namespace {

// Scales the eight-point Hadamard sum, which multiplies energy by 8, back to unit energy; without
// it the loop would grow.
constexpr double kInvSqrt8 = 0.35355339059327376220;
// Equals the control period set by the & 31 in process, so one ramp ends just as the next may
// start.
constexpr int kRamp = 32;
// Samples ahead of the line reads and writes that the cache is asked for
// (4 cache lines).
constexpr std::int32_t kPrefetchAhead = 64;

// Gives -1 for an odd number of set bits. With masks 3, 5 and 6 over i = 0 .. 7 it yields three
// mutually orthogonal sign patterns for input, shimmer and output.
double parity(int bits) { return (std::popcount(static_cast<unsigned>(bits)) & 1) ? -1.0 : 1.0; }

std::int32_t diffuserLength(double ms, double fs) {
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(ms * fs / 1000.0)));
}

}  // namespace

// Row order is the type index used by switchType. Zero diffuser times lie beyond diffuserCount and
// are not read.
const HallType HallTank::kTypeTable[kTypes] = {
    // Plate
    {{26, 80}, {0.3, 1.2}, 0.3125, {0.61, 0.97, 1.53, 2.31, 3.37, 4.79}, 6, 0.74, 0.55, {0.6, 1.02, 1.73, 2.94, 5.0}},
    // Room
    {{24, 75}, {0.4, 1.6}, 0.3125, {1.29, 1.87, 2.93, 4.19, 0, 0}, 4, 0.7225, 0.75, {0.35, 0.6, 1.02, 1.75, 3.0}},
    // Hall
    {{30, 110}, {0.5, 2.0}, 0.325, {1.71, 2.57, 3.89, 5.63, 0, 0}, 4, 0.7225, 1.0, {2.41, 2.94, 3.64, 4.71, 6.6}},
    // Chamber
    {{22, 68}, {0.4, 1.5}, 0.3125, {1.13, 1.73, 2.71, 3.97, 0, 0}, 4, 0.73, 0.66, {0.4, 0.69, 1.18, 2.04, 3.5}},
};

void HallTank::prepare(double fs) {
    rate = fs;
    const double perMs = fs / 1000.0;
    std::int32_t longestLine = 0, longestAllpass = 0, longestDiffuser = 0;
    for (int t = 0; t < kTypes; ++t) {
        const HallType& ty = kTypeTable[t];
        double lineTargets[8], allpassTargets[8];
        for (int i = 0; i < 8; ++i) {
            const double e = std::clamp(i / 7.0 + 0.05285714285714285 * std::sin(2.3 * i + 0.7), 0.0, 1.0);
            lineTargets[i] = ty.lineMs[0] * std::pow(ty.lineMs[1] / ty.lineMs[0], e) * perMs;
            const double ea = ((7 * i) % 8) / 8.0 + 1.0 / 16.0;
            allpassTargets[i] = ty.allpassMs[0] * std::pow(ty.allpassMs[1] / ty.allpassMs[0], ea) * perMs;
        }
        chooseDelayLengths(allpassTargets, {}, {}, DelayLengthRules{false, false}, typeShort[t]);
        double extra[8];
        for (int i = 0; i < 8; ++i) extra[i] = typeShort[t][i];
        // Comes second because the line choice takes the finished allpass lengths as input.
        chooseDelayLengths(lineTargets, extra, typeShort[t], DelayLengthRules{true, true}, typeLong[t]);
        for (int i = 0; i < 8; ++i) {
            longestLine = std::max(longestLine, typeLong[t][i]);
            longestAllpass = std::max(longestAllpass, typeShort[t][i]);
        }
        for (int j = 0; j < ty.diffuserCount; ++j) longestDiffuser = std::max(longestDiffuser, diffuserLength(ty.diffuserMs[j], fs));
    }
    for (DelayRing& line : lines) line.allocate(ringSizeFor(longestLine, kLineMargin));
    for (AllpassRing& ap : lineAllpasses) ap.delay.allocate(ringSizeFor(longestAllpass, kTableAllpassMargin));
    for (AllpassRing& d : diffusers) d.delay.allocate(ringSizeFor(longestDiffuser, kTableAllpassMargin));

    for (int i = 0; i < 8; ++i) {
        inSign[i] = parity(i & 3);
        shimmerWeight[i] = parity(i & 5);
        outWeight[i] = parity(i & 6);
    }
    // One 32-sample period at a 20 ms time constant: 32 / (0.02 fs) = 1600 / fs, a factor of about
    // 0.033 at 48 kHz.
    decayGlide = 1.0 - std::exp(-1600.0 / fs);
    switchType(type);
    reset();
}

void HallTank::switchType(std::int32_t t) {
    type = std::clamp<std::int32_t>(t, 0, kTypes - 1);
    const HallType& ty = kTypeTable[type];
    for (int i = 0; i < 8; ++i) {
        lineLen[i] = typeLong[type][i];
        lineAllpasses[i].length = typeShort[type][i];
        lineAllpasses[i].gain = (i & 1) ? -ty.allpassGain : ty.allpassGain;
        // The allpass length counts as part of the loop when the loss per pass is computed.
        lineTotal[i] = lineLen[i] + typeShort[type][i];
    }
    diffuserCount = ty.diffuserCount;
    for (int j = 0; j < diffuserCount; ++j) diffusers[j].length = diffuserLength(ty.diffuserMs[j], rate);
    typeGain = ty.outputGain;
    // An exponential is never negative, so -1 makes the next controlPeriod redesign everything,
    // and firstCompute makes it do so without a ramp.
    storedT = -1.0;
    firstCompute = true;
}

void HallTank::reset() {
    for (DelayRing& line : lines) line.clear();
    for (AllpassRing& ap : lineAllpasses) ap.clear();
    for (AllpassRing& d : diffusers) d.clear();
    bank.clear();
    compHigh.clear();
    // Zero makes the next process call run controlPeriod before any audio passes.
    tankCounter = 0;
    tankEnergy = 0.0;
    walks.reset(kWalkSeeds);
}

void HallTank::controlPeriod() {
    glideTowards(logDecay, logDecayTarget, decayGlide);
    glideTowards(logDamp, logDampTarget, decayGlide);
    const double t = std::exp(logDecay);
    const double r = std::exp(logDamp);
    // Exact comparison is enough: once the glides settle, t and r repeat and the costly designs
    // are skipped.
    if (t != storedT || storedOne != 1.0 || storedLowFreq != 300.0 || r != storedDamp || storedHighFreq != 4500.0) {
        const bool now = firstCompute;
        double highRel[8];
        for (int i = 0; i < 8; ++i) {
            const double mid = loopLossDb(lineTotal[i], t, rate);
            // Extra high-band loss relative to mid; a damping below 1 shortens the high decay and
            // makes this negative.
            highRel[i] = loopLossDb(lineTotal[i], r * t, rate) - mid;
            BiquadCoeffs c = designHighShelf(4500.0, highRel[i], rate);
            const double g = std::pow(10.0, mid / 20.0);
            // Scaling just the numerator applies the broadband loss without moving the poles; a
            // mid of -6 dB gives g = 0.501.
            c.b0 *= g;
            c.b1 *= g;
            c.b2 *= g;
            if (now) {
                bank.setLaneNow(i, c);
            } else {
                bank.setLaneRamped(i, c, kRamp);
            }
        }
        if (now) {
            bank.stopRamp();
        } else {
            bank.startRamp(kRamp);
        }
        compHigh.setRamped(designHighShelf(4500.0, tiltCompensationDb(lineTotal, highRel), rate), now ? 0 : kRamp);

        const double cap = kTypeTable[type].diffuserCap;
        // Diffusers follow the shorter of the two decay times, at least 1 ms: 2 s with damping
        // 0.75 gives 1.5 s.
        const double ta = std::max(std::min(r, 1.0) * t, 0.001);
        diffuserRamp = retargetDiffusers(diffusers, diffuserSteps, diffuserCount, ta, rate, cap, kRamp, now);
        firstCompute = false;
        storedT = t;
        storedOne = 1.0;
        storedLowFreq = 300.0;
        storedDamp = r;
        storedHighFreq = 4500.0;
    }
    walks.advance(rate);
}

double HallTank::process(double u, double z) {
    if (tankCounter == 0) controlPeriod();
    tankCounter = (tankCounter + 1) & 31;
    if (diffuserRamp > 0) {
        for (int j = 0; j < diffuserCount; ++j) diffusers[j].gain += diffuserSteps[j];
        --diffuserRamp;
    }
    for (int j = 0; j < diffuserCount; ++j) u = diffusers[j].process(u);

    double v[8];
    for (int i = 0; i < 8; ++i) {
        lines[i].prefetchRead(lineLen[i], kPrefetchAhead);
        lines[i].prefetchWrite(kPrefetchAhead);
    }
    for (int i = 0; i < 8; ++i) v[i] = lineAllpasses[i].process(lines[i].read(lineLen[i]));
    bank.process(v);

    double out = 0.0;
    // Tapped after the loss filters but before mixing, so the output does not include this
    // sample's input.
    for (int i = 0; i < 8; ++i) out += v[i] * outWeight[i];
    out *= typeGain * kInvSqrt8;

    walks.rotate(v);
    fastHadamard8(v);
    double energy = 0.0;
    for (int i = 0; i < 8; ++i) energy += v[i] * v[i];
    // Taken after the unscaled Hadamard, so dividing by 8 gives the energy of the scaled vector.
    // The peak is held until something lowers it, such as reset.
    tankEnergy = std::max(tankEnergy, energy / 8.0);
    // Written after all eight reads, so what enters now is heard a full line length later at the
    // earliest.
    for (int i = 0; i < 8; ++i) lines[i].push(u * inSign[i] + v[i] * kInvSqrt8 + z * shimmerWeight[i]);
    return out;
}

}  // namespace vesh::dsp
