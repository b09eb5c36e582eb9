#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesh::dsp {

// The dry path of a stage with latency: its input, written a block at a
// time, read back delayed so that it lines up with the stage's output. A
// power-of-two ring of at least maxBlock + maxDelay + 1 samples, so a block
// just written can be read at any delay up to maxDelay(). Positions count
// up from the last clear and wrap through the mask, never compared.
class DryRing {
public:
    // Allocates; starts silent.
    void prepare(int maxBlock, int maxDelay) {
        maxBlock_ = std::max(maxBlock, 1);
        const std::uint64_t size = std::bit_ceil(static_cast<std::uint64_t>(maxBlock_) +
                                                 static_cast<std::uint64_t>(std::max(maxDelay, 0)) + 1);
        ring_.assign(static_cast<std::size_t>(size), 0.0f);
        mask_ = size - 1;
        written_ = 0;
    }
    // Silent again; allocates nothing.
    void clear() {
        std::fill(ring_.begin(), ring_.end(), 0.0f);
        written_ = 0;
    }

    std::size_t size() const { return ring_.size(); }
    bool empty() const { return ring_.empty(); }
    // The longest delay a block of the prepared size can be read at.
    int maxDelay() const {
        return empty() ? 0 : static_cast<int>(std::min<std::uint64_t>(ring_.size() - maxBlock_ - 1, INT32_MAX));
    }

    // At most the prepared block.
    void write(const float* x, int n) {
        for (int i = 0; i < n; ++i) ring_[(written_ + static_cast<std::uint64_t>(i)) & mask_] = x[i];
        written_ += static_cast<std::uint64_t>(n);
    }
    // Sample i of the n just written, as it was delay samples earlier.
    float delayed(int n, int i, int delay) const {
        const std::uint64_t position = written_ - static_cast<std::uint64_t>(n) + static_cast<std::uint64_t>(i);
        return ring_[(position - static_cast<std::uint64_t>(delay)) & mask_];
    }
    // The n samples just written, delayed by delay.
    void read(float* out, int n, int delay) const {
        for (int i = 0; i < n; ++i) out[i] = delayed(n, i, delay);
    }

private:
    std::vector<float> ring_;
    std::uint64_t mask_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t maxBlock_ = 1;
};

}  // namespace vesh::dsp
