/*
 * Simulates a spring with eight delay lines in a feedback loop. Input is smeared by the diffusers
 * and added to every line; each line's output then runs through the dispersive stages and loss
 * filters, is tapped for the output, mixed with the others and written back. Every 32 network
 * samples a control period glides decay and damping, redesigns the filters if either moved, and
 * sets the next rotation step. prepare must run first, since it derives the lengths and sizes the
 * buffers that the sample loop indexes.
 */
#include "dsp/reverb/spring_tank.h"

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

constexpr double kPi = 3.14159265358979323846;
constexpr double kInvSqrt8 = 0.35355339059327376220;
constexpr double kDiffuserMs[SpringTank::kDiffusers] = {0.53, 0.89, 1.37, 2.11};
constexpr double kDiffuserCap = 0.6375;
constexpr int kRamp = 32;

}  // namespace

// Lower frequencies are held longer, so highs arrive first. With stageDelay 3 at 24 kHz, one stage
// delays 0 Hz by about 12.8 samples and 4 kHz by about 0.7.
double SpringTank::stageGroupDelay(double f) const {
    const double a = kStageCoeff;
    const double k = stageDelay;
    return k * (1.0 - a * a) / (1.0 - 2.0 * a * std::cos(2.0 * kPi * f * k / tankRate) + a * a);
}

void SpringTank::prepare(double fs) {
    hostRate = fs;
    factor = fs >= 40000.0 ? 2 : 1;
    tankRate = fs / factor;
    resampler.design();

    stageDelay = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(tankRate / 8600.0)));
    // A power of two lets a mask wrap the position. At 48 kHz host rate the tank runs at 24 kHz,
    // stageDelay is 3 and the ring holds 4 positions.
    stageRing = static_cast<std::int32_t>(std::bit_ceil(static_cast<std::uint32_t>(stageDelay + 1)));
    dispersion.assign(static_cast<std::size_t>(kStages) * stageRing * 8, 0.0);

    double targets[8];
    double extra[8];
    for (int i = 0; i < 8; ++i) {
        // Spreads the target lengths geometrically between 28 and 58 ms; the sine term makes the
        // spacing uneven and the clamp keeps the ends in range.
        const double e = std::clamp(i / 7.0 + 0.058571428571428566 * std::sin(1.9 * i + 0.3), 0.0, 1.0);
        targets[i] = 0.028 * tankRate * std::pow(2.0714285714285716, e);
        extra[i] = kStages * stageDelay;
    }
    chooseDelayLengths(targets, extra, {}, DelayLengthRules{true, true}, lineLen);

    double sum = 0.0;
    std::int32_t longest = 0;
    for (int i = 0; i < 8; ++i) {
        lineTotal[i] = lineLen[i] + kStages * stageDelay;
        sum += lineLen[i];
        longest = std::max(longest, lineLen[i]);
    }
    // Counts the stages by their delay at 1 kHz, about 73 samples for all twenty at 24 kHz,
    // because the wet gain is computed from the real loop time.
    meanLoop = sum / 8.0 + kStages * stageGroupDelay(1000.0);
    for (DelayRing& line : lines) line.allocate(ringSizeFor(longest, kLineMargin));

    const std::int32_t diffuserSize =
        ringSizeFor(static_cast<std::int64_t>(std::ceil(0.004 * tankRate)), kFixedAllpassMargin);
    for (int j = 0; j < kDiffusers; ++j) {
        diffusers[j].delay.allocate(diffuserSize);
        diffusers[j].length =
            std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(tankRate * kDiffuserMs[j] / 1000.0)));
    }

    for (int i = 0; i < 8; ++i) {
        inSign[i] = (i & 1) ? -1.0 : 1.0;
        const double a = (std::popcount(static_cast<unsigned>(i & 5)) & 1) ? -1.0 : 1.0;
        const double b = (std::popcount(static_cast<unsigned>(i & 3)) & 1) ? -1.0 : 1.0;
        // a and b are orthogonal sign patterns and 0.5 and 0.866 square to a sum of 1, so the
        // squared weights add up to 8 and kInvSqrt8 brings the tap to unit norm.
        outWeight[i] = 0.5 * a + 0.86602540378443864676 * b;
    }

    // Designed at the host rate, because process runs these after the upsampling.
    outHighPass80.setCoeffs(designHighPass(80.0, kReverbQ, fs));
    outLowPass.setCoeffs(designLowPass(std::min(0.45 * fs, 4600.0), kReverbQ, fs));

    decayGlide = 1.0 - std::exp(-1600.0 / tankRate);
    firstCompute = true;
    storedT = -1.0;
    reset();
}

// Clears audio only: coefficients and decay glides stay. The zero counter makes the next network
// sample start with a control period, and reseeding repeats the same rotation sequence after each
// reset.
void SpringTank::reset() {
    for (DelayRing& line : lines) line.clear();
    for (AllpassRing& d : diffusers) d.clear();
    std::fill(dispersion.begin(), dispersion.end(), 0.0);
    stagePos = 0;
    lowBank.clear();
    highBank.clear();
    outHighPass80.clear();
    outLowPass.clear();
    compLow.clear();
    compHigh.clear();
    resampler.clear();
    tankCounter = 0;
    tankEnergy = 0.0;
    walks.reset(kWalkSeeds);
}

void SpringTank::controlPeriod() {
    glideTowards(logDecay, logDecayTarget, decayGlide);
    glideTowards(logDamp, logDampTarget, decayGlide);
    const double t = std::max(std::exp(logDecay), 0.35);
    // The treble decay h*T never falls below 0.35 s.
    const double h = std::max(std::exp(logDamp), 0.35 / t);

    if (t != storedT || storedLowMult != 1.0 || storedLowFreq != 300.0 || h != storedDamp ||
        storedHighFreq != 4500.0) {
        const bool now = firstCompute;
        const double fh = std::min(0.45 * tankRate, 9000.0);
        const double gdMid = kStages * stageGroupDelay(1000.0);
        const double gdLow = kStages * stageGroupDelay(150.0);
        const double gdHigh = kStages * stageGroupDelay(fh);
        const double th = std::max(h * t, 1e-4);
        double lowRel[8];
        double highRel[8];
        for (int i = 0; i < 8; ++i) {
            // The mid loss becomes a broadband gain, so the shelves carry only the difference from
            // it. The low band has the same decay time as the mid but its own stage delay, hence
            // its own loss per pass.
            const double mid = loopLossDb(lineLen[i] + gdMid, t, tankRate);
            lowRel[i] = loopLossDb(lineLen[i] + gdLow, t, tankRate) - mid;
            highRel[i] = loopLossDb(lineLen[i] + gdHigh, th, tankRate) - mid;
            BiquadCoeffs low = designLowShelf(300.0, lowRel[i], tankRate);
            const double g = std::pow(10.0, mid / 20.0);
            // Scaling only the numerator changes the level without moving the poles.
            low.b0 *= g;
            low.b1 *= g;
            low.b2 *= g;
            const BiquadCoeffs high = designHighShelf(4500.0, highRel[i], tankRate);
            if (now) {
                lowBank.setLaneNow(i, low);
                highBank.setLaneNow(i, high);
            } else {
                lowBank.setLaneRamped(i, low, kRamp);
                highBank.setLaneRamped(i, high, kRamp);
            }
        }
        if (now) {
            lowBank.stopRamp();
            highBank.stopRamp();
        } else {
            lowBank.startRamp(kRamp);
            highBank.startRamp(kRamp);
        }

        const BiquadCoeffs cl = designLowShelf(300.0, tiltCompensationDb(lineTotal, lowRel), hostRate);
        const BiquadCoeffs ch = designHighShelf(4500.0, tiltCompensationDb(lineTotal, highRel), hostRate);
        // The compensation filters run at the host rate, so 32 tank samples last 64 of theirs at
        // factor 2. Zero makes setRamped jump.
        const int hostRamp = now ? 0 : kRamp * factor;
        compLow.setRamped(cl, hostRamp);
        compHigh.setRamped(ch, hostRamp);

        // The shorter of the mid and treble decay limits the diffusers: t = 0.85 with h = 0.6
        // gives 0.51 s.
        const double ta = std::max(std::min(h, 1.0) * t, 0.001);
        diffuserRamp = retargetDiffusers(diffusers, diffuserSteps, kDiffusers, ta, tankRate, kDiffuserCap, kRamp, now);
        firstCompute = false;
        storedT = t;
        storedLowMult = 1.0;
        storedLowFreq = 300.0;
        storedDamp = h;
        storedHighFreq = 4500.0;
    }
    // Needed every period, even without a redesign: the rotation increments cover exactly 32
    // samples and would otherwise carry on past their target angle.
    walks.advance(tankRate);
}

double SpringTank::networkSample(double u) {
    if (tankCounter == 0) controlPeriod();
    tankCounter = (tankCounter + 1) & 31;
    if (diffuserRamp > 0) {
        for (int j = 0; j < kDiffusers; ++j) diffusers[j].gain += diffuserSteps[j];
        --diffuserRamp;
    }
    for (AllpassRing& d : diffusers) u = d.process(u);

    double v[8];
    for (int i = 0; i < 8; ++i) v[i] = lines[i].read(lineLen[i]);

    // All eight lines' stages share one ring position.
    const std::int32_t mask = stageRing - 1;
    // The mask also wraps negative positions: with stagePos 0, stageDelay 3 and mask 3 it reads
    // position 1.
    const std::size_t readAt = static_cast<std::size_t>((stagePos - stageDelay) & mask) * 8;
    const std::size_t writeAt = static_cast<std::size_t>(stagePos) * 8;
    double* ring = dispersion.data();
    const std::size_t stageStride = static_cast<std::size_t>(stageRing) * 8;
    for (int s = 0; s < kStages; ++s, ring += stageStride) {
        for (int i = 0; i < 8; ++i) {
            const double w = v[i];
            const double y = -kStageCoeff * w + ring[readAt + i];
            // Stores the state before v[i] is replaced, since y becomes the input of the next
            // stage.
            ring[writeAt + i] = w + kStageCoeff * y;
            v[i] = y;
        }
    }
    stagePos = (stagePos + 1) & mask;

    lowBank.process(v);
    highBank.process(v);

    double out = 0.0;
    // Tapped after the losses but before the mixing, so the output already carries this pass's
    // decay.
    for (int i = 0; i < 8; ++i) out += v[i] * outWeight[i];
    out *= kInvSqrt8;

    // Rotation preserves energy, and so does the Hadamard mix once scaled by kInvSqrt8, leaving
    // the decay to the loss banks.
    walks.rotate(v);
    fastHadamard8(v);
    double energy = 0.0;
    for (int i = 0; i < 8; ++i) energy += v[i] * v[i];
    // Holds the peak since the pedal's silence test last cleared it; dividing by 8 offsets the
    // unscaled mix.
    tankEnergy = std::max(tankEnergy, energy / 8.0);
    for (int i = 0; i < 8; ++i) lines[i].push(u * inSign[i] + v[i] * kInvSqrt8);
    return out;
}

}  // namespace vesh::dsp
