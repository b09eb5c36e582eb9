#pragma once

namespace nam {

// Whether models built now may use the kernels specialised for common shapes: the CPU has AVX2/FMA and
// the environment variable VESH_DISABLE_FAST_NAM is not set (any value keeps the generic path, for
// comparison). Read once per model build, never while processing.
bool fastKernelsEnabled();

}  // namespace nam
