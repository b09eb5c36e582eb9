/*
 * Fades from the playing model to an incoming one: begin() rewinds the position, mix() advances
 * it, and finishIfDone() afterwards makes the incoming model current.
 */
#include "engine/amp/slot_crossfade.h"

#include <cmath>
#include <numbers>

namespace vesh {

void SlotCrossfade::restart() {
    current_ = ModelRef{};
    incoming_ = ModelRef{};
    switching_ = false;
    pos_ = 0;
}

void SlotCrossfade::begin(const ModelRef& incoming) {
    incoming_ = incoming;
    switching_ = true;
    pos_ = 0;
}

void SlotCrossfade::mix(const float* from, const float* to, float* out, int k) {
    const double length = static_cast<double>(length_);
    for (int j = 0; j < k; ++j) {
        // The weight is not clamped, so k must not exceed left(). At pos_ 1136 of 1200, k = 64
        // ends exactly on weight 1.
        const float w =
            static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(pos_ + j + 1) / length));
        const float a = from[j];
        out[j] = a + w * (to[j] - a);
    }
    pos_ += k;
}

void SlotCrossfade::finishIfDone() {
    if (!switching_ || pos_ < length_) return;
    current_ = incoming_;
    incoming_ = ModelRef{};
    switching_ = false;
}

}  // namespace vesh
