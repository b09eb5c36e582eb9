#pragma once

#include <cstdint>
#include <xmmintrin.h>

namespace vesh::dsp {

// Sets flush-to-zero and denormals-are-zero for one processing step and
// restores the caller's MXCSR word when the scope ends. Inline because the
// reverbs open one per sample; dsp/ keeps its own copy of the engine's scope
// since it may not include engine/.
class DenormalGuard {
public:
    static constexpr std::uint32_t kFlushToZero = 0x8000;
    static constexpr std::uint32_t kDenormalsAreZero = 0x0040;

    DenormalGuard() noexcept : saved_(_mm_getcsr()) {
        const std::uint32_t wanted = saved_ | kFlushToZero | kDenormalsAreZero;
        if (wanted != saved_) _mm_setcsr(wanted);
    }
    ~DenormalGuard() {
        if (_mm_getcsr() != saved_) _mm_setcsr(saved_);
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    std::uint32_t saved_;
};

}  // namespace vesh::dsp
