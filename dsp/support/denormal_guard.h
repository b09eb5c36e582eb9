#pragma once

#include <cstdint>
#include <xmmintrin.h>

namespace vesh::dsp {

// Sets flush-to-zero and denormals-are-zero for one processing step and
// restores the caller's MXCSR word when the scope ends, so audio code
// computes the same whatever mode its caller runs in and leaves that mode
// alone (also when the step throws). Inline and writing MXCSR only on a
// change, because the reverbs open one per sample.
class DenormalGuard {
public:
    static constexpr std::uint32_t kFlushToZero = 0x8000;
    static constexpr std::uint32_t kDenormalsAreZero = 0x0040;

    DenormalGuard() noexcept : saved_(_mm_getcsr()) {
        if (word() != saved_) _mm_setcsr(word());
    }
    ~DenormalGuard() {
        if (_mm_getcsr() != saved_) _mm_setcsr(saved_);
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

    // The word in force inside the scope.
    std::uint32_t word() const { return saved_ | kFlushToZero | kDenormalsAreZero; }

private:
    std::uint32_t saved_;
};

}  // namespace vesh::dsp
