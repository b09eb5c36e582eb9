#pragma once

namespace vesh {

constexpr int kEngineMaxKnobs = 16;

// The knob state of one channel. Values are network inputs
// (offset + position * scale); every knob ramps together, in sub-blocks that
// the core opens and closes around each model call.
struct KnobRamp {
    int count = 0;
    float offset[kEngineMaxKnobs] = {};
    float scale[kEngineMaxKnobs] = {};
    float current[kEngineMaxKnobs] = {};
    float target[kEngineMaxKnobs] = {};
    float step[kEngineMaxKnobs] = {};
    // Where the open sub-block ends.
    float next[kEngineMaxKnobs] = {};
    int remaining = 0;
    bool inBlock = false;
    bool blockOpen = false;

    // Sets knob i's target to position p; false when it already was there.
    bool aim(int i, float position);
    // Every knob restarts from where it stands, so a ramp always lasts
    // `length` samples from the latest change.
    void start(int length);
    // At the targets, no ramp.
    void settle();
    // A sub-block of k samples: next holds where it ends. Opening twice, or
    // closing twice, does nothing, so a channel shared by two paths moves once.
    void openBlock(int k);
    void closeBlock(int k);
    // The knobs a model stands at once the open sub-block has played.
    const float* inForce() const { return inBlock ? next : current; }
};

}  // namespace vesh
