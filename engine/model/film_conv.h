#pragma once

#include "engine/model/cond_conv1x1.h"

namespace vesh {

// One FiLM site: a condition convolution giving a per-row scale (rows
// 0..size-1) and, when shifted, a shift (rows size..2*size-1) that modulate a
// block of `size` rows: y = s * v + h.
class FilmConv {
public:
    FilmConv(int conditionSize, int size, bool shift, int groups)
        : conv_(conditionSize, shift ? 2 * size : size, true, groups), size_(size), shift_(shift) {}

    CondConv1x1& conv() { return conv_; }
    const CondConv1x1& conv() const { return conv_; }
    int size() const { return size_; }
    bool shift() const { return shift_; }

    // out(r, i) = s(r, i) * in(r, i) + h(r, i) for size rows and n samples;
    // s and h are each rounded after the multiply and after the add. in and
    // out may be the same block.
    void apply(const float* in, long inStride, float* out, long outStride, const float* x, int n) const;
    void applyInPlace(float* io, long stride, const float* x, int n) const { apply(io, stride, io, stride, x, n); }

private:
    CondConv1x1 conv_;
    int size_;
    bool shift_;
};

}  // namespace vesh
