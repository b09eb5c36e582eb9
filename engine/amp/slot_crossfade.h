#pragma once

#include "engine/amp/engine_modes.h"

namespace vesh {

// A (slot, model) pair; slot -1 is none.
struct ModelRef {
    int slot = -1;
    ModelQuality model = ModelQuality::Eco;
};

inline bool operator==(const ModelRef& a, const ModelRef& b) { return a.slot == b.slot && a.model == b.model; }

// What plays, and the switch to another slot or quality: the incoming model
// fades in with a raised cosine over length() samples. A switch cannot be
// interrupted; whoever asks for another waits for it to end.
class SlotCrossfade {
public:
    void setLength(int samples) { length_ = samples; }
    // Nothing playing, no switch.
    void restart();
    void play(const ModelRef& ref) { current_ = ref; }
    void begin(const ModelRef& incoming);
    // Samples left of the running switch.
    int left() const { return length_ - pos_; }
    // out[j] = from[j] + w * (to[j] - from[j]) for the next k samples of the
    // switch; out may be either input.
    void mix(const float* from, const float* to, float* out, int k);
    // At the end of a switch the incoming model plays; the outgoing one is
    // left as it is and starts fresh when it is switched to again.
    void finishIfDone();

    ModelRef current() const { return current_; }
    ModelRef incoming() const { return incoming_; }
    bool switching() const { return switching_; }
    int length() const { return length_; }

private:
    ModelRef current_;
    ModelRef incoming_;
    bool switching_ = false;
    int pos_ = 0;
    int length_ = 1200;
};

}  // namespace vesh
