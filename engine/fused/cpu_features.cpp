#include "engine/fused/cpu_features.h"

#include <cpuid.h>

namespace vesh {

namespace {

bool detectAvx2Fma() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d) || a < 7) return false;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // FMA (bit 12), OSXSAVE (bit 27) and AVX (bit 28).
    constexpr unsigned kLeaf1Bits = 0x18001000u;
    if ((c & kLeaf1Bits) != kLeaf1Bits) return false;
    // The OS must save the SSE and AVX register state (XCR0 bits 1 and 2).
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    (void)hi;
    if ((lo & 0x6u) != 0x6u) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 5)) != 0;
}

}  // namespace

bool cpuHasAvx2Fma() {
    static const bool has = detectAvx2Fma();
    return has;
}

}  // namespace vesh
