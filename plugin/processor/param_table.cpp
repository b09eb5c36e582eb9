/*
 * Keeps normalised parameter values in an array of relaxed atomics and maps ids to slots and
 * values to option codes. Writes go through set, which clamps to 0..1 and drops an id without a
 * slot, and reads go through value. setDefaults resets the defined parameters and raises the dirty
 * flag, while the three group functions leave that flag to their caller.
 */
#include "plugin/processor/param_table.h"

#include <algorithm>
#include <cmath>

#include "plugin/core/param_table_defs.h"

namespace OlvarenVesh {
namespace {

float clampUnit(double value) {
    if (value > 1.0) return 1.0f;
    if (value >= 0.0) return static_cast<float>(value);
    return 0.0f;  // below 0, and NaN
}

}  // namespace

std::int32_t paramIndex(std::int32_t id) { return paramSlot(id); }

std::int32_t ampChannelFromValue(float value, std::int32_t channelCount) {
    if (channelCount < 1) return -1;
    const float v = std::clamp(value == value ? value : 0.0f, 0.0f, 1.0f);
    // At v = 1 this gives 32, one past the last position, hence the cap at 31. With six channels,
    // 0.5 gives 16 and is held to 5.
    const auto position = static_cast<std::int32_t>(32.0f * v);
    return std::min({position, 31, channelCount - 1});
}

std::int32_t switchOptionFromValue(float value) {
    const float v = std::clamp(value == value ? value : 0.0f, 0.0f, 1.0f);
    return std::min(static_cast<std::int32_t>(4.0f * v), 3);
}

ParamTable::ParamTable() {
    for (auto& v : values_) v.store(0.0f, std::memory_order_relaxed);
}

bool ParamTable::set(std::int32_t id, double value) {
    const std::int32_t index = paramIndex(id);
    if (index < 0) return false;
    values_[static_cast<std::size_t>(index)].store(clampUnit(value), std::memory_order_relaxed);
    return true;
}

float ParamTable::value(std::int32_t id) const {
    const std::int32_t index = paramIndex(id);
    return index < 0 ? 0.0f : values_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
}

void ParamTable::setDefaults() {
    for (const ParamDef& def : paramDefs()) setDefault(def.id);
    markDirty();
}

void ParamTable::setDefault(std::int32_t id) {
    // An id without a definition is skipped silently, so the id ranges of the group functions may
    // contain gaps.
    if (const ParamDef* def = findParamDef(id)) set(id, defaultNormalized(*def));
}

void ParamTable::setCabMicDefaults() {
    for (std::int32_t id = 406; id <= 421; ++id) setDefault(id);
    setDefault(426);
}

void ParamTable::setCaptureDefaults() {
    for (std::int32_t id = 318; id <= 326; ++id) setDefault(id);
    for (std::int32_t id = 422; id <= 424; ++id) setDefault(id);
}

void ParamTable::setChainDefaults() {
    setDefault(327);
    for (std::int32_t s = 0; s < kParamGroupSlots; ++s)
        for (std::int32_t j = 0; j < kParamGroupMembers; ++j)
            setDefault(kFirstCaptureSlotParam + kParamGroupStride * s + j);
}

}  // namespace OlvarenVesh
