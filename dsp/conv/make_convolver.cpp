/*
 * Chooses between two engines behind one interface. The CPU test comes before a FastConvolver is
 * built, because its engine runs AVX2 and FMA code without checking again.
 */
#include "dsp/conv/make_convolver.h"

#include <cstdlib>

#include "dsp/conv/cpu_support.h"
#include "dsp/conv/fast_convolver.h"
#include "dsp/conv/std_convolver.h"

namespace vesh::dsp {

std::unique_ptr<CabConvolver> makeConvolver(const std::vector<double>& ir, bool wantFast) {
    if (ir.empty()) return nullptr;
    if (wantFast && cpuSupportsFastConvolver() && std::getenv("VESH_DISABLE_FAST_CONVOLVER") == nullptr) {
        return std::make_unique<cab_detail::FastConvolver>(ir);
    }
    return std::make_unique<cab_detail::StdConvolver>(ir);
}

}  // namespace vesh::dsp
