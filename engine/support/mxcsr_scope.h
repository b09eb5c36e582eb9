#pragma once

#include <cstdint>

namespace vesh {

constexpr std::uint32_t kMxcsrDenormalsAreZero = 0x0040;
constexpr std::uint32_t kMxcsrFlushToZero = 0x8000;

// Sets flush-to-zero and denormals-are-zero for the lifetime of the scope and
// gives the caller's MXCSR word back afterwards, so audio code computes the
// same whatever mode its caller runs in and leaves that mode alone.
class FlushDenormalsScope {
public:
    FlushDenormalsScope();
    ~FlushDenormalsScope();
    FlushDenormalsScope(const FlushDenormalsScope&) = delete;
    FlushDenormalsScope& operator=(const FlushDenormalsScope&) = delete;

    // The word in force inside the scope.
    std::uint32_t word() const { return active_; }

private:
    std::uint32_t saved_;
    std::uint32_t active_;
};

}  // namespace vesh
