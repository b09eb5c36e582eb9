#include "sdk/nam/fast_kernels.h"

#include <cstdlib>

#include "sdk/nam/dense_kernel.h"

namespace nam {

bool fastKernelsEnabled() { return kernel::cpuHasAvx2Fma() && std::getenv("VESH_DISABLE_FAST_NAM") == nullptr; }

}  // namespace nam
