#pragma once

#include <memory>
#include <vector>

#include "dsp/conv/cab_convolver.h"

namespace vesh::dsp {

// The convolver for one IR: null for an empty IR; the fast engine when
// wantFast is set, the CPU has AVX2/FMA with OS support and the environment
// variable VESH_DISABLE_FAST_CONVOLVER is not defined (read on every call,
// any value counts); otherwise the built-in double-precision engine.
std::unique_ptr<CabConvolver> makeConvolver(const std::vector<double>& ir, bool wantFast);

}  // namespace vesh::dsp
