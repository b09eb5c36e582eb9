#pragma once

#include <cstddef>
#include <memory>

namespace vesh {

// A float buffer that keeps its storage across re-sizing, so a bridge that is
// reset again and again does not return to the allocator each time. Storage
// grows in whole 4096-byte pages with spare room of half the request (one
// page at least, 4 MiB at most) and is handed back only when a request falls
// below half of it and more than four pages short of it.
class BridgeBuffer {
public:
    static constexpr size_t kGranuleBytes = 4096;
    static constexpr size_t kMaxSpareBytes = size_t{4} << 20;

    // Sets the size to count floats, all zero.
    void assignZeros(size_t count);
    void zero();

    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }

private:
    std::unique_ptr<float[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace vesh
