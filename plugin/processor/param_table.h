#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "plugin/core/param_table_defs.h"

namespace OlvarenVesh {

// Every parameter with a value on the audio side keeps its normalised value
// (0..1) in one table of 204 floats, one per definition of
// plugin/core/param_table_defs.h; paramIndex maps an id to its slot.
constexpr int kParamTableSize = kParamCount;

// The slot of an id, or -1 for an id without a value on the audio side.
std::int32_t paramIndex(std::int32_t id);

// Amp channel position of a normalised value: trunc(32 v) capped at 31 and
// at the last of channelCount installed channels; -1 without channels.
std::int32_t ampChannelFromValue(float value, std::int32_t channelCount);

// One of four switch options: trunc(4 v) capped at 3.
std::int32_t switchOptionFromValue(float value);

// Written by the audio thread (parameter intake) and the main thread
// (defaults, state restore). Each value is a relaxed atomic; a main-thread
// writer publishes a whole set through the dirty flag (release), which the
// audio thread takes with acquire before it recomputes its stages.
class ParamTable {
public:
    ParamTable();

    // False, storing nothing, for an id without a slot; NaN is stored as 0.
    bool set(std::int32_t id, double value);
    // 0 for an id without a slot.
    float value(std::int32_t id) const;

    // All defaults of the parameter table, the three groups included, then
    // the dirty flag. The groups are what older state streams lack.
    void setDefaults();
    void setCabMicDefaults();
    void setCaptureDefaults();
    void setChainDefaults();

    void markDirty() { dirty_.store(true, std::memory_order_release); }
    bool takeDirty() { return dirty_.exchange(false, std::memory_order_acquire); }
    bool isDirty() const { return dirty_.load(std::memory_order_acquire); }

private:
    void setDefault(std::int32_t id);

    std::array<std::atomic<float>, kParamTableSize> values_{};
    std::atomic<bool> dirty_{false};
};

}  // namespace OlvarenVesh
