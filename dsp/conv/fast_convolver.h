#pragma once

#include <memory>
#include <vector>

#include "dsp/conv/cab_convolver.h"
#include "dsp/conv/fast_engine.h"

namespace vesh::dsp::cab_detail {

// The single-precision AVX2/FMA twin of StdConvolver; built only when
// cpuSupportsFastConvolver() is true (makeConvolver sees to that).
class FastConvolver final : public CabConvolver {
public:
    explicit FastConvolver(const std::vector<double>& ir);
    ~FastConvolver() override;

    void process(float* io, int n) override;

    const FastEngine& engine() const { return *engine_; }

private:
    std::unique_ptr<FastEngine> engine_;
};

}  // namespace vesh::dsp::cab_detail
