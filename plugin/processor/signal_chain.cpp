/*
 * Runs one block through the signal path and looks after restarts and latency. processBlock works
 * in place on a mono buffer through input gain, tuner tap, gate, the first effect slots, the
 * capture chain and the amp; the cabinet, or a plain copy, then makes it stereo for the remaining
 * effects, output gain and mute fade. processAmpStage blends the amp with a dry signal delayed to
 * match it. trackLatency tells the host side of a changed total through an output parameter.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/processor/fade_step.h"
#include "plugin/processor/olvaren_vesh_processor.h"

namespace OlvarenVesh {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

float peakOf(const float* x, int32 n) {
    float peak = 0.0f;
    for (int32 i = 0; i < n; ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

}  // namespace

void OlvarenVeshProcessor::processBlock(int32 n) {
    float* x = monoBuffer.data();
    float* left = leftBuffer.data();
    float* right = rightBuffer.data();

    // A new level ramps across this block; its last sample is on the level.
    inputRamp.rampTo(inputGainTarget, n);
    inputRamp.process(x, x, n);

    // The tuner hears the trimmed input before the gate.
    if (feed && feed->listening.load(std::memory_order_relaxed)) feed->push(x, n);

    if (gate) gate->process(x, n);
    // Slots 0 to 3 run in mono with no right channel. The slots from 4 on follow the cabinet and
    // get both sides.
    for (int32 k = 0; k < 4; ++k) effectSlots[static_cast<std::size_t>(k)].process(x, nullptr, n);

    if (chain) {
        // Measured before process overwrites x. Without a feed nobody reads the peaks, so both
        // scans are skipped.
        const float inPeak = feed ? peakOf(x, n) : 0.0f;
        chain->process(x, n);
        if (feed) {
            TunerFeed::raisePeak(feed->inputPeak, inPeak);
            TunerFeed::raisePeak(feed->outputPeak, peakOf(x, n));
        }
    }

    processAmpStage(x, n);

    if (cabinet) {
        cabinet->processStereo(x, left, right, n);
    } else {
        std::copy(x, x + n, left);
        std::copy(x, x + n, right);
    }

    for (int32 k = 4; k < kEffectSlots; ++k) effectSlots[static_cast<std::size_t>(k)].process(left, right, n);

    outputRamp.rampTo(outputGainTarget, n);
    outputRamp.processStereo(left, right, n);

    const float target = feed && feed->mute.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    // Skips the loop while fully open and staying so. When fully muted it must still run, since
    // multiplying by 0 is what silences the buffers.
    if (muteGain == 1.0f && target == 1.0f) return;
    for (int32 i = 0; i < n; ++i) {
        stepToward(muteGain, target, muteStepValue);
        left[i] *= muteGain;
        right[i] *= muteGain;
    }
}

void OlvarenVeshProcessor::processAmpStage(float* io, int32 n) {
    if (!engine) return;
    const int32 latency = engineLatencySamples;
    const bool delayed = latency > 0 && !dryRing.empty();

    // Written before any of the paths below, even when no dry signal is needed, so the ring
    // already holds the past samples when a fade or bypass begins.
    if (delayed) dryRing.write(io, n);
    float* dry = dryScratch.data();
    const auto buildDry = [&] {
        if (!delayed) {
            std::copy(io, io + n, dry);
            return;
        }
        dryRing.read(dry, n, latency);
    };

    // No slot applied (no variant for the switches): the stage still delays
    // by the latency it reports, as when bypassed.
    if (appliedSlot < 0) {
        if (delayed) {
            buildDry();
            std::copy(dry, dry + n, io);
        }
        return;
    }

    const float target = ampOnFlag ? 1.0f : 0.0f;
    if (ampMixValue == 1.0f && target == 1.0f) {
        engine->process(io, io, n);
        return;
    }
    // Must come before engine->process, which overwrites io in place; without a delay the dry
    // signal is a copy of io.
    buildDry();
    if (target != ampMixValue) {
        engine->process(io, io, n);
        constexpr float kPi = 3.14159265358979323846f;
        for (int32 i = 0; i < n; ++i) {
            stepToward(ampMixValue, target, ampMixStepValue);
            // A raised cosine, flat at both ends, so the fade starts and stops without a corner. A
            // mix of 0.25 gives a weight of about 0.146, 0.5 gives 0.5 and 1 gives 1.
            const float w = 0.5f - 0.5f * std::cos(kPi * ampMixValue);
            io[i] = w * (io[i] - dry[i]) + dry[i];
        }
        return;
    }
    // Reached with the amp off and the fade finished, so the engine is not run and the delayed dry
    // signal keeps the timing unchanged.
    std::copy(dry, dry + n, io);
}

void OlvarenVeshProcessor::restartRealtimeParts() {
    if (engine) engine->reset();
    if (gate) gate->reset();
    // The mix, gains and mute jump to their targets, so no fade left over from before the restart
    // runs on into the first block.
    ampMixValue = ampOnFlag ? 1.0f : 0.0f;
    dryRing.clear();
    inputRamp.set(inputGainTarget);
    outputRamp.set(outputGainTarget);
    muteGain = feed && feed->mute.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
}

void OlvarenVeshProcessor::restartChain() {
    restartRealtimeParts();
    if (cabinet) cabinet->reset();
    if (chain) chain->reset();
    for (EffectSlot& slot : effectSlots) slot.reset();
    freshStart = true;
    // A state restored before this start is covered by it.
    restartRequested.store(false, std::memory_order_relaxed);
}

// Added up in 64 bits and clamped at the end, so a large sum stays at the uint32 maximum instead
// of wrapping to a small latency.
OlvarenVeshProcessor::uint32 OlvarenVeshProcessor::latencySum() const {
    std::int64_t total = playableEngineLatency();
    if (chain) total += chain->totalLatency();
    if (gate) total += gate->latencySamples();
    if (cabinet) total += cabinet->latencySamples();
    for (const EffectSlot& slot : effectSlots) total += slot.latencySamples();
    return static_cast<uint32>(std::clamp<std::int64_t>(total, 0, std::numeric_limits<uint32>::max()));
}

void OlvarenVeshProcessor::trackLatency(IParameterChanges* outputs) {
    const uint32 total = latencySum();
    if (total != latencyTotal.load(std::memory_order_relaxed)) {
        latencyTotal.store(total, std::memory_order_relaxed);
        // The point carries this counter, not the latency itself: 5 is sent as 5/64 = 0.078125,
        // and 63 is followed by 0. Each change thus gives a value different from the one before.
        latencyCounter = (latencyCounter + 1) % 64;
        latencyReportPending = true;
    }
    // With no outputs the flag stays set, so the change is reported by a later call that has them.
    if (!latencyReportPending || !outputs) return;
    int32 index = 0;
    IParamValueQueue* queue = outputs->addParameterData(kLatencyReportParam, index);
    // A queue that cannot take the point is tried again next block.
    if (queue && queue->addPoint(0, static_cast<ParamValue>(latencyCounter) / 64.0, index) == kResultOk)
        latencyReportPending = false;
}

}  // namespace OlvarenVesh
