/*
 * Sizes a zeroed float buffer, replacing its storage only when a request outgrows it or falls far
 * short of it.
 */
#include "engine/bridge/bridge_buffer.h"

#include <algorithm>

namespace vesh {

namespace {

size_t capacityFor(size_t bytes) {
    const size_t spare = std::clamp(bytes / 2, BridgeBuffer::kGranuleBytes, BridgeBuffer::kMaxSpareBytes);
    const size_t total = bytes + spare;
    // Rounds up to whole granules: 10000 bytes plus 5000 spare becomes 16384.
    return (total + BridgeBuffer::kGranuleBytes - 1) / BridgeBuffer::kGranuleBytes * BridgeBuffer::kGranuleBytes;
}

}  // namespace

void BridgeBuffer::assignZeros(size_t count) {
    const size_t bytes = count * sizeof(float);
    const size_t held = capacity_ * sizeof(float);
    const bool grow = bytes > held;
    // Both tests must hold, so small buffers stay put: 4000 bytes wanted of 16384 held is under
    // half, but only 12384 short.
    const bool shrink = bytes < held / 2 && held - bytes > 4 * kGranuleBytes;
    if (grow || shrink) {
        const size_t newCapacity = capacityFor(bytes) / sizeof(float);
        data_ = std::make_unique<float[]>(newCapacity);
        capacity_ = newCapacity;
    }
    size_ = count;
    zero();
}

void BridgeBuffer::zero() {
    if (data_) std::fill(data_.get(), data_.get() + size_, 0.0f);
}

}  // namespace vesh
