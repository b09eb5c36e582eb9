#pragma once

namespace nam {

// Which kernels models built now use for the shapes that have specialised ones: the generic graph, the
// AVX2/FMA kernels or the AVX-512 kernels (F, VL, DQ and BW). Chosen by the CPU's features; the
// environment can only narrow the choice, for comparison: VESH_DISABLE_FAST_NAM (any value) keeps the
// generic path, VESH_NAM_KERNELS=avx2 stops at AVX2 (=generic is the same as the first). Read once per
// model build, never while processing.
enum class KernelPath { Generic, Avx2, Avx512 };

KernelPath fastKernelPath();
bool fastKernelsEnabled();  // fastKernelPath() != Generic
const char* kernelPathName(KernelPath path);  // "generic", "avx2", "avx512"
bool cpuHasAvx512();

}  // namespace nam
