#include "dsp/conv/cpu_support.h"

#include <cpuid.h>

namespace vesh::dsp {

namespace {

bool detect() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d) || a < 7) return false;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    constexpr unsigned kFma = 1u << 12, kOsXsave = 1u << 27, kAvx = 1u << 28;
    if ((c & (kFma | kOsXsave | kAvx)) != (kFma | kOsXsave | kAvx)) return false;
    // XCR0 bits 1 and 2: the OS saves XMM and YMM registers on a switch.
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    (void)hi;
    if ((lo & 0x6u) != 0x6u) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 5)) != 0;
}

}  // namespace

bool cpuSupportsFastConvolver() {
    static const bool supported = detect();
    return supported;
}

}  // namespace vesh::dsp
