#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct kiss_fftr_state;

namespace vesh::dsp {

// Frees a buffer from RealFft::allocate.
struct AlignedFree {
    void operator()(float* p) const noexcept;
};
using AlignedFloats = std::unique_ptr<float[], AlignedFree>;

// Real FFT of n points (n even, at least 2) in one internal spectrum layout of
// n floats: [DC, Nyquist, re1, im1, ..., re(n/2-1), im(n/2-1)]. Forward and
// backward are unscaled, so backward(forward(x)) = n * x. Only create()
// allocates; the transforms use a scratch owned by the object, so one object
// serves one thread at a time.
class RealFft {
public:
    static std::unique_ptr<RealFft> create(int n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int size() const { return n_; }

    // in and out may be the same buffer.
    void forward(const float* in, float* out);
    void backward(const float* in, float* out);

    // ab += a * b * scaling, bin by bin, in the layout above (AVX2/FMA when
    // the CPU has it). ab must not overlap a or b.
    void multiplyAccumulate(const float* a, const float* b, float* ab, float scaling) const;

    // count floats, zero-filled, 64-byte aligned; null if out of memory.
    static AlignedFloats allocate(std::size_t count);

private:
    RealFft() = default;

    int n_ = 0;
    kiss_fftr_state* forwardPlan_ = nullptr;
    kiss_fftr_state* backwardPlan_ = nullptr;
    // n/2 + 1 complex bins as KissFFT packs them (re, im interleaved).
    std::vector<float> bins_;
    void (*mac_)(const float*, const float*, float*, int, float) = nullptr;
};

}  // namespace vesh::dsp
