#include "sdk/nam/fast_kernels.h"

#include <cstdlib>
#include <cstring>

#include "sdk/nam/dense_kernel.h"

namespace nam {

bool cpuHasAvx512() {
    __builtin_cpu_init();
    // libgcc answers no when the OS does not save the AVX-512 registers.
    return kernel::cpuHasAvx2Fma() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}

KernelPath fastKernelPath() {
    if (!kernel::cpuHasAvx2Fma() || std::getenv("VESH_DISABLE_FAST_NAM") != nullptr) return KernelPath::Generic;
    const char* cap = std::getenv("VESH_NAM_KERNELS");
    if (cap && std::strcmp(cap, "generic") == 0) return KernelPath::Generic;
    if (cap && std::strcmp(cap, "avx2") == 0) return KernelPath::Avx2;
    return cpuHasAvx512() ? KernelPath::Avx512 : KernelPath::Avx2;
}

bool fastKernelsEnabled() { return fastKernelPath() != KernelPath::Generic; }

const char* kernelPathName(KernelPath path) {
    switch (path) {
        case KernelPath::Avx2: return "avx2";
        case KernelPath::Avx512: return "avx512";
        default: return "generic";
    }
}

}  // namespace nam
