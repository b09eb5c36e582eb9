#pragma once

namespace vesh {

// Whether the processor and the operating system support AVX, AVX2 and FMA,
// so that code from *_avx2.cpp files may run. Computed once per process.
bool cpuHasAvx2Fma();

}  // namespace vesh
