/*
 * Plays a block through the slots in chain order, in place, each slot feeding the next. Before any
 * audio is touched, order changes are advanced and slots outside the order pick up waiting models.
 * Each slot in the order then blends its model's output with a dry copy delayed by the model's
 * latency, so switching a slot on or off keeps the signal aligned. Models pass in and out through
 * the slot's hand-over, and the audio path itself deletes none. A soft clip follows the last slot,
 * and atomics carry load and state to other threads.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "dsp/support/denormal_guard.h"
#include "plugin/chain/level_gain.h"
#include "plugin/chain/nam_chain_impl.h"
#include "plugin/chain/raised_cosine.h"
#include "plugin/chain/soft_clip.h"

namespace OlvarenVesh {

namespace {

using Clock = std::chrono::steady_clock;

double elapsedNs(Clock::time_point since) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count());
}

// Percent of the block's duration, smoothed towards the new figure.
void smoothLoad(double& figure, double elapsed, double dt) {
    // Nanoseconds over seconds, scaled to percent: 1 ms of work in a 10 ms block is 1e6 * 1e-7 /
    // 0.01 = 10.
    const double load = elapsed * 1e-7 / dt;
    // The weight depends on the block's duration, so the figure settles with a time constant of
    // half a second whatever the block size.
    figure += (1.0 - std::exp(-2.0 * dt)) * (load - figure);
}

}  // namespace

bool NamChain::slotWantsSound(const Slot& s) const {
    return s.inOrder && !s.leaving && !s.failFade && s.current && s.current->model && !s.settings.bypass;
}

// A loaded model's own latency counts first; without one, the latency stored for the slot is used,
// so the delay can already be right before the model arrives. The clamp keeps reads inside the dry
// ring.
int NamChain::slotDelayTarget(const Slot& s) const {
    const int latency = s.current && s.current->model ? s.current->model->latencySamples()
                                                      : s.latency.load(std::memory_order_relaxed);
    return std::clamp(latency, 0, maxDryDelay_);
}

void NamChain::retire(Slot& s, LoadedModel* m) {
    s.handOver.retire(m);
}

// Uses the same half-second time constant as smoothLoad, towards zero, for slots that did no work
// in this block. Tiny remainders are cut to exactly zero.
void NamChain::decayCpu(Slot& s, double dt) {
    s.cpu *= std::exp(-2.0 * dt);
    if (s.cpu < 0.0001) s.cpu = 0.0;
    s.cpuCopy.store(static_cast<float>(s.cpu), std::memory_order_relaxed);
}

void NamChain::process(float* samples, int count) {
    if (!samples || count < 1 || !prepared_.load(std::memory_order_relaxed)) return;
    // Larger calls would overrun the work buffers; the processor splits its
    // blocks, so this only guards against a wrong caller.
    for (int pos = 0; pos < count; pos += maxBlock_) processChunk(samples + pos, std::min(maxBlock_, count - pos));
}

void NamChain::processChunk(float* x, int n) {
    const vesh::dsp::DenormalGuard denormals;
    const auto start = Clock::now();

    applyOrderChange();
    // Slots in the order take their model inside processSlot; the others are never processed, so a
    // waiting record would otherwise stay in the hand-over.
    for (Slot& s : slots_)
        if (!s.inOrder) takePendingModel(s);

    bool played = false;
    // The call stands left of the ||, so each slot is processed even when an earlier one has
    // already played.
    for (int i = 0; i < currentOrderCount_; ++i) played = processSlot(slots_[currentOrder_[i]], x, n) || played;

    applySoftClip(x, n, clipFade_, played ? 1.0f : 0.0f, fadeStep_);

    // Exact comparison works because each fade step is clamped to the remaining distance, so a
    // fade ends on 0 or 1 precisely.
    bool settled = !orderChangePending_ && clipFade_ == (played ? 1.0f : 0.0f);
    for (int i = 0; i < currentOrderCount_ && settled; ++i) {
        const Slot& s = slots_[currentOrder_[i]];
        settled = !s.incoming && !s.delayCrossfading && (s.fade == 0.0f || s.fade == 1.0f) && !s.failFade;
    }
    settled_.store(settled, std::memory_order_relaxed);

    const double dt = static_cast<double>(n) / sampleRate_;
    smoothLoad(smoothedCpu_, elapsedNs(start), dt);
    cpuLoad_.store(static_cast<float>(smoothedCpu_), std::memory_order_relaxed);
    for (Slot& s : slots_)
        if (!s.inOrder) decayCpu(s, dt);
}

// Works in two phases over several blocks. A new request marks the slots that must fall silent;
// once they have, the new order replaces the old one in a single step. Going from 0,1,2 to 0,2,
// slot 1 fades out at its old place first, and only then is it removed. A request arriving in
// between is worked out afresh against the order still playing.
void NamChain::applyOrderChange() {
    const std::uint32_t requested = requestedOrder_.load(std::memory_order_relaxed);
    if (requested != seenOrder_) {
        seenOrder_ = requested;
        newOrderCount_ = unpackChainOrder(requested, newOrder_);
        int kept[kMaxOrder];
        int keptCount = 0;
        for (int i = 0; i < currentOrderCount_; ++i) {
            const int slot = currentOrder_[i];
            if (std::find(newOrder_, newOrder_ + newOrderCount_, slot) != newOrder_ + newOrderCount_)
                kept[keptCount++] = slot;
        }
        bool stays[kMaxOrder];
        commonSubsequence(kept, keptCount, newOrder_, newOrderCount_, stays);
        for (int i = 0; i < currentOrderCount_; ++i) {
            const int slot = currentOrder_[i];
            const int* at = std::find(kept, kept + keptCount, slot);
            // A slot leaves if it is missing from the new order or if it is kept but not marked as
            // staying. The latter fades out, changes place while silent and fades in again.
            slots_[slot].leaving = at == kept + keptCount || !stays[at - kept];
        }
        orderChangePending_ = true;
    }
    if (!orderChangePending_) return;
    // Leaving slots want no sound, so processSlot lowers their fade block by block; until all of
    // them reach zero, the old order stays in force.
    for (int i = 0; i < currentOrderCount_; ++i) {
        const Slot& s = slots_[currentOrder_[i]];
        if (s.leaving && s.fade > 0.0f) return;
    }

    for (int i = 0; i < currentOrderCount_; ++i) {
        const int slot = currentOrder_[i];
        if (std::find(newOrder_, newOrder_ + newOrderCount_, slot) != newOrder_ + newOrderCount_) continue;
        Slot& s = slots_[slot];
        s.inOrder = false;
        s.reportedInOrder.store(false, std::memory_order_relaxed);
        s.audible.store(false, std::memory_order_relaxed);
    }
    for (int i = 0; i < newOrderCount_; ++i) {
        Slot& s = slots_[newOrder_[i]];
        if (!s.inOrder) {
            s.dry.clear();
            // Outside the order the slot added no delay, so its dry path starts at 0 and
            // crossfades to the target instead of jumping there.
            s.previousDryDelay = 0;
            s.dryDelay = slotDelayTarget(s);
            s.delayCrossfading = s.dryDelay != 0;
            s.delayCrossfadeCount = 0;
            s.fade = 0.0f;
            s.inOrder = true;
            s.reportedInOrder.store(true, std::memory_order_relaxed);
        }
        s.leaving = false;
    }
    std::copy(newOrder_, newOrder_ + newOrderCount_, currentOrder_);
    currentOrderCount_ = newOrderCount_;
    orderChangePending_ = false;
}

// Nothing is taken during a crossfade or while the retired place is full, because each record
// taken means that one has to be retired, at once or when the crossfade ends. An audible model is
// crossfaded to its successor; a silent slot, or one without a model, is switched at once.
void NamChain::takePendingModel(Slot& s) {
    if (s.incoming || s.handOver.retiredFull()) return;
    LoadedModel* record = s.handOver.peek();
    if (!record) return;
    const bool audible = s.fade > 0.0f;
    const bool playing = s.current && s.current->model;

    if (record->replacement) {
        s.handOver.take();
        // A fresh copy may go in only while the slot is silent and still holds the same
        // generation.
        if (s.fade == 0.0f && s.current && record->generation == s.current->generation) {
            retire(s, s.current);
            s.current = record;
        } else {
            retire(s, record);  // came too late: the slot plays again
        }
        return;
    }
    if (audible && playing) {
        if (!record->model) {
            // Fade out first; the empty record is taken once silent.
            s.failFade = true;
            return;
        }
        s.handOver.take();
        s.incoming = record;
        s.crossfadeCount = 0;
        return;
    }
    s.handOver.take();
    retire(s, s.current);
    s.failFade = false;
    s.freshCopyAsked = false;
    s.current = record;
}

bool NamChain::processSlot(Slot& s, float* x, int n) {
    // The block in x is overwritten further down, so the input has to enter the ring first;
    // alignedDry reads it back from there.
    s.dry.write(x, n);

    takePendingModel(s);
    const bool wants = slotWantsSound(s);
    const double dt = static_cast<double>(n) / sampleRate_;

    // A silent slot that wants sound does not stop here: it goes on to run its model and fade in.
    if (s.fade == 0.0f && !wants) {
        alignedDry(s, x, x, n);
        s.audible.store(false, std::memory_order_relaxed);
        // A used model is rebuilt fresh while the slot is silent, so that it
        // starts from a clean state when the slot plays again.
        if (s.current && s.current->used && !s.freshCopyAsked) {
            s.freshCopyAsked = true;
            s.freshCopyRequested.store(true, std::memory_order_relaxed);
        }
        decayCpu(s, dt);
        return false;
    }

    const auto start = Clock::now();
    s.freshCopyAsked = false;
    float* wet = wetOutput_.data();
    if (s.current)
        runModel(s, *s.current, x, wet, n);
    else
        std::copy(x, x + n, wet);

    // During a model change both models run on the same input. At 48 kHz the crossfade lasts 1200
    // samples: with blocks of 480 the count goes 480, 960, 1200, and the rest of the third block
    // is the incoming model alone.
    if (s.incoming) {
        float* in = incomingOutput_.data();
        runModel(s, *s.incoming, x, in, n);
        const int length = modelCrossfadeLength_;
        for (int i = 0; i < n; ++i) {
            const int c = std::min(s.crossfadeCount + 1 + i, length);
            const float w = static_cast<float>(raisedCosine(static_cast<double>(c) / length));
            wet[i] += w * (in[i] - wet[i]);
        }
        s.crossfadeCount = std::min(s.crossfadeCount + n, length);
        // The retired slot is empty here (the hand-over checked it and
        // nothing retires during a crossfade); should it not be, the
        // incoming model plays on in full until it is.
        if (s.crossfadeCount >= length && !s.handOver.retiredFull()) {
            retire(s, s.current);
            // From here on slotDelayTarget reports the new model's latency; during the crossfade
            // the dry path kept to the old one.
            s.current = s.incoming;
            s.incoming = nullptr;
        }
    }

    // Tone and output level come after the model crossfade, so one set of filter states serves
    // both models.
    s.tone.process(wet, n);
    s.outputRamp.rampTo(levelGain(s.settings.outputLevelDb), levelRampLength_);
    s.outputRamp.process(wet, wet, n);

    const float target = wants ? 1.0f : 0.0f;
    // Fully on, the dry signal would have no weight, so alignedDry is skipped; it catches up with
    // a changed latency when the slot next fades.
    if (s.fade == 1.0f && target == 1.0f) {
        std::copy(wet, wet + n, x);
    } else {
        float* dry = dryOutput_.data();
        alignedDry(s, x, dry, n);
        float fade = s.fade;
        for (int i = 0; i < n; ++i) {
            fade += std::clamp(target - fade, -fadeStep_, fadeStep_);
            const float w = static_cast<float>(raisedCosine(fade));
            x[i] = dry[i] + w * (wet[i] - dry[i]);
        }
        s.fade = fade;
    }

    s.audible.store(true, std::memory_order_relaxed);
    smoothLoad(s.cpu, elapsedNs(start), dt);
    s.cpuCopy.store(static_cast<float>(s.cpu), std::memory_order_relaxed);
    return true;
}

// Wraps the model in two ramped gains, one before and one after. Without a model the input is
// passed through unchanged, so processSlot can blend as usual.
void NamChain::runModel(Slot& s, LoadedModel& m, const float* x, float* out, int n) {
    if (!m.model) {
        std::copy(x, x + n, out);
        return;
    }
    const vesh::NamFileInfo& info = m.model->info();
    double inputDb = s.settings.inputLevelDb;
    // Shifts the level to the one the capture expects: a calibration of 12 dBu against a capture
    // made at 18 dBu gives -6 dB.
    if (s.settings.calibrateInput && info.hasInputLevel)
        inputDb += calibrationInputDbu_.load(std::memory_order_relaxed) - info.inputLevelDbu;
    // Brings the capture to a loudness of -18: one measured at -24 is raised by 6 dB. Without a
    // loudness figure the gain stays at 0 dB.
    const double normalized = info.hasLoudness ? -18.0 - info.loudness : 0.0;
    double modeDb = 0.0;
    switch (s.settings.outputMode) {
        case 1:
            modeDb = normalized;
            break;
        case 2:
            modeDb = info.hasOutputLevel ? info.outputLevelDbu - calibrationOutputDbu_.load(std::memory_order_relaxed)
                                         : normalized;
            break;
        default:
            break;
    }
    const float inputGain = levelGain(inputDb);
    const float modeGain = levelGain(modeDb);
    // A model's first block starts directly at its gains; a ramp would start from a value that has
    // nothing to do with this model.
    if (!m.rampsPrimed) {
        m.inputRamp.set(inputGain);
        m.outputRamp.set(modeGain);
        m.rampsPrimed = true;
    } else {
        m.inputRamp.rampTo(inputGain, levelRampLength_);
        m.outputRamp.rampTo(modeGain, levelRampLength_);
    }

    float* input = modelInput_.data();
    // The scaled input goes to a separate buffer because x must stay intact for the second model
    // of a crossfade and for later steps.
    m.inputRamp.process(x, input, n);
    if (!m.model->process(input, out, n) && !m.faultReported) {
        // Once per model: the rebuilt one arrives as a new record.
        m.faultReported = true;
        s.reloadRequested.store(true, std::memory_order_relaxed);
    }
    m.outputRamp.process(out, out, n);
    m.used = true;
}

// Expects the block to be in the ring already, and reads only from there once a delay is involved,
// so out may be the same buffer as x.
void NamChain::alignedDry(Slot& s, const float* x, float* out, int n) {
    const int target = slotDelayTarget(s);
    // A latency that changes during a crossfade waits until that one has finished, since only two
    // delays can be blended at a time.
    if (!s.delayCrossfading) {
        if (target == s.dryDelay && s.dryDelay == 0) {
            if (x != out) std::copy(x, x + n, out);
            return;
        }
        if (target != s.dryDelay) {
            s.previousDryDelay = s.dryDelay;
            s.dryDelay = target;
            s.delayCrossfadeCount = 0;
            s.delayCrossfading = true;
        }
    }
    const int length = delayCrossfadeLength_;
    for (int i = 0; i < n; ++i) {
        const float a = s.dry.delayed(n, i, s.dryDelay);
        if (!s.delayCrossfading) {
            out[i] = a;
            continue;
        }
        const float b = s.dry.delayed(n, i, s.previousDryDelay);
        ++s.delayCrossfadeCount;
        const double w = raisedCosine(std::min(static_cast<double>(s.delayCrossfadeCount) / length, 1.0));
        out[i] = b + static_cast<float>(w) * (a - b);
        // The crossfade can end inside a block; the remaining samples then take the new delay
        // alone.
        if (s.delayCrossfadeCount >= length) s.delayCrossfading = false;
    }
}

}  // namespace OlvarenVesh
