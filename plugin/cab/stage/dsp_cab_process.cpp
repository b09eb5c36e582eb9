// The audio thread: hand-over, crossfade, filters, mix and the on/off fade.

#include <algorithm>

#include "plugin/cab/stage/dsp_cab.h"

namespace OlvarenVesh {

namespace {

void copy(const float* from, float* to, int n) {
    if (from != to) std::copy_n(from, n, to);
}

}  // namespace

// A null pair or source passes the input through. A mono pair is still rendered on both sides when
// stereo is set, so that it can be crossfaded with a stereo one.
void DspCab::renderPair(BuiltPair* pair, const float* mono, int n, float* left, float* right, bool stereo) {
    if (!pair || !pair->source) {
        copy(mono, left, n);
        if (stereo) copy(mono, right, n);
        return;
    }
    if (stereo || pair->source->isStereo()) {
        pair->source->processStereo(mono, left, right, n);
    } else {
        copy(mono, left, n);
        pair->source->processMono(left, n);
    }
    // The gain is only ever 1 or -1, so negating the samples is enough.
    if (pair->gain != 1.0f) {
        for (int i = 0; i < n; ++i) left[i] = -left[i];
        if (stereo)
            for (int i = 0; i < n; ++i) right[i] = -right[i];
    }
}

void DspCab::processMono(float* io, int n) {
    if (!prepared_) return;
    // Block by block, so that each block's own stereo flag decides.
    while (n > 0) {
        const int k = std::min(n, maxBlock_);
        // Input and left output are the same buffer here, which works because processBlock copies
        // its input to dry_ before writing.
        processStereo(io, io, monoRight_.data(), k);
        if (lastBlockStereo_)
            for (int i = 0; i < k; ++i) io[i] = 0.5f * (io[i] + monoRight_[static_cast<size_t>(i)]);
        io += k;
        n -= k;
    }
}

void DspCab::processStereo(const float* in, float* outL, float* outR, int n) {
    if (!prepared_) {
        // Both outputs are written for every sample, prepared or not.
        copy(in, outR, n);
        copy(in, outL, n);
        return;
    }
    // Splits long calls to at most maxBlock_ samples: 1200 with a limit of 512 runs as 512, 512
    // and 176.
    while (n > 0) {
        const int k = std::min(n, maxBlock_);
        processBlock(in, outL, outR, k);
        in += k;
        outL += k;
        outR += k;
        n -= k;
    }
}

void DspCab::processBlock(const float* in, float* outL, float* outR, int n) {
    float* dry = dry_.data();
    float* left = left_.data();
    float* right = right_.data();
    copy(in, dry, n);
    const bool enabled = enabled_.load(std::memory_order_relaxed);

    if (idle_) {
        // While idle only the dry signal is heard, so the new build replaces the old one without a
        // crossfade. The retired slot must be free first, because the old build goes there for the
        // worker to delete.
        if (!handOver_.retiredFull()) {
            if (BuiltPair* fresh = handOver_.take()) {
                retire(current_);
                current_ = fresh;
                waitingForFresh_ = false;
            }
        }
        // Even when enabled again, the stage stays dry until the requested build arrives.
        if (!enabled || waitingForFresh_) {
            copy(dry, outL, n);
            copy(dry, outR, n);
            lastBlockStereo_ = false;
            return;
        }
        idle_ = false;
    }

    // One crossfade at a time: a further build stays pending until this one ends, and the worker
    // publishes no other meanwhile.
    if (!incoming_ && !handOver_.retiredFull()) {
        if (BuiltPair* fresh = handOver_.take()) {
            incoming_ = fresh;
            crossfadePosition_ = 0.0f;
        }
    }

    auto sourceStereo = [](const BuiltPair* p) { return p && p->source && p->source->isStereo(); };
    // Either pair being stereo makes the whole block stereo, so both are rendered to the same
    // layout before they are blended.
    const bool stereo = sourceStereo(current_) || sourceStereo(incoming_);
    renderPair(current_, dry, n, left, right, stereo);

    if (incoming_) {
        float* inLeft = incomingLeft_.data();
        float* inRight = incomingRight_.data();
        renderPair(incoming_, dry, n, inLeft, inRight, stereo);
        float position = crossfadePosition_;
        for (int i = 0; i < n; ++i) {
            // Advances before use and stops at exactly 1. At position 0.25 the output is three
            // quarters old and one quarter new.
            position = std::min(position + crossfadeStep_, 1.0f);
            left[i] += position * (inLeft[i] - left[i]);
            if (stereo) right[i] += position * (inRight[i] - right[i]);
        }
        crossfadePosition_ = position;
        if (position >= 1.0f) {
            // Retired is empty: it was when the incoming build was taken, and
            // only the worker empties it meanwhile.
            retire(current_);
            current_ = incoming_;
            incoming_ = nullptr;
        }
    }

    // The filters run before the dry signal is mixed in, so they shape only the cabinet's part.
    filters_.process(left, right, n, stereo);

    if (!(mixCurrent_ == 1.0f && mixTarget_ == 1.0f)) {
        float mix = mixCurrent_;
        for (int i = 0; i < n; ++i) {
            // Steps towards the target from either side without overshooting, so a changed mix
            // does not jump.
            mix = mix < mixTarget_ ? std::min(mix + mixStep_, mixTarget_) : std::max(mix - mixStep_, mixTarget_);
            left[i] = dry[i] + mix * (left[i] - dry[i]);
            if (stereo) right[i] = dry[i] + mix * (right[i] - dry[i]);
        }
        mixCurrent_ = mix;
    }
    if (!stereo) copy(left, right, n);
    lastBlockStereo_ = stereo;

    const float target = enabled ? 1.0f : 0.0f;
    // Exact comparison works because the ramp below is clamped to the target itself.
    if (enableFadePosition_ == target) {
        if (target == 0.0f) {
            copy(dry, outL, n);
            copy(dry, outR, n);
            // Idling waits for a running crossfade, since the idle branch replaces current_ and
            // does not deal with incoming_.
            if (!incoming_) {
                // Quiet now: ask for a fresh build, so that re-enabling
                // starts from clean convolvers rather than a stale tail.
                idle_ = true;
                waitingForFresh_ = true;
                rebuildAtOnce_.store(true, std::memory_order_relaxed);
            }
        } else {
            copy(left, outL, n);
            copy(right, outR, n);
        }
        return;
    }
    float position = enableFadePosition_;
    // Starts from the stored position, so switching back in mid-fade reverses smoothly.
    for (int i = 0; i < n; ++i) {
        position = position < target ? std::min(position + enableFadeStep_, target)
                                     : std::max(position - enableFadeStep_, target);
        outL[i] = dry[i] + position * (left[i] - dry[i]);
        outR[i] = dry[i] + position * (right[i] - dry[i]);
    }
    enableFadePosition_ = position;
}

}  // namespace OlvarenVesh
