#include "plugin/processor/param_table.h"

#include <algorithm>
#include <cmath>

namespace OlvarenVesh {
namespace {

// Groups of 16 ids with nine members each (effect slots, capture slots).
std::int32_t groupIndex(std::int32_t id, std::int32_t first, std::int32_t base) {
    const std::int32_t offset = id - first;
    const std::int32_t group = offset / 16;
    const std::int32_t member = offset % 16;
    if (group > 7 || member > 8) return -1;
    return base + 9 * group + member;
}

float clampUnit(double value) {
    if (value > 1.0) return 1.0f;
    if (value >= 0.0) return static_cast<float>(value);
    return 0.0f;  // below 0, and NaN
}

}  // namespace

std::int32_t paramIndex(std::int32_t id) {
    if (id >= 200 && id <= 203) return id - 200;
    if (id >= 300 && id <= 309) return id - 296;
    if (id >= 310 && id <= 317) return id - 217;
    if (id >= 318 && id <= 326) return id - 201;
    if (id == 327) return 129;
    if (id >= 400 && id <= 405) return id - 386;
    if (id >= 406 && id <= 421) return id - 305;
    if (id >= 422 && id <= 424) return id - 296;
    if (id == 425) return 202;
    if (id == 426) return 203;
    if (id >= 500 && id < 500 + 8 * 16) return groupIndex(id, 500, 130);
    if (id == 900) return 20;
    if (id >= 1000 && id < 1000 + 8 * 16) return groupIndex(id, 1000, 21);
    return -1;
}

std::int32_t ampChannelFromValue(float value, std::int32_t channelCount) {
    if (channelCount < 1) return -1;
    const float v = std::clamp(value == value ? value : 0.0f, 0.0f, 1.0f);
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
    set(200, 0.5);
    set(201, 0.0);
    set(202, 0.375);
    set(203, 0.5);
    set(300, 0.0);
    set(301, 0.0);
    for (std::int32_t id = 302; id <= 313; ++id) set(id, 0.5);
    for (std::int32_t id = 314; id <= 317; ++id) set(id, 0.0);
    set(400, 1.0);
    set(401, 0.2);
    for (std::int32_t id : {402, 425, 403, 404, 405}) set(id, 0.0);
    setCabMicDefaults();
    setCaptureDefaults();
    setChainDefaults();
    set(900, 0.5);
    for (std::int32_t k = 0; k < 8; ++k) {
        const std::int32_t base = 1000 + 16 * k;
        set(base, 0.0);
        set(base + 1, 0.0);
        set(base + 2, 1.0);
        for (std::int32_t j = 3; j <= 8; ++j) set(base + j, 0.5);
    }
    markDirty();
}

void ParamTable::setCabMicDefaults() {
    set(406, 1.0);
    set(407, 0.0);
    set(408, 0.0);
    set(409, 0.2);
    set(410, 1.0);
    for (std::int32_t id : {426, 411, 412, 413}) set(id, 0.0);
    set(414, 1.0);
    for (std::int32_t id : {415, 416, 417}) set(id, 0.0);
    set(418, 0.35);
    set(419, 0.3);
    set(420, 0.08);
    set(421, 0.0);
}

void ParamTable::setCaptureDefaults() {
    set(318, 0.0);
    for (std::int32_t id = 319; id <= 323; ++id) set(id, 0.5);
    set(324, 1.0);
    set(325, 0.5);
    set(326, 0.0);
    set(422, 0.0);
    set(423, 1.0);
    set(424, 1.0);
}

void ParamTable::setChainDefaults() {
    set(327, 0.0);
    for (std::int32_t s = 0; s < 8; ++s) {
        const std::int32_t base = 500 + 16 * s;
        set(base, 0.0);
        set(base + 1, 0.5);
        set(base + 2, 0.5);
        set(base + 3, 0.0);
        set(base + 4, 0.0);
        set(base + 5, 1.0);
        for (std::int32_t j = 6; j <= 8; ++j) set(base + j, 0.5);
    }
}

}  // namespace OlvarenVesh
