/*
 * Convolves sample by sample and writes the result over the input: a dot product covers the first
 * taps and the tail adds the later ones. Both take the same input in the same pass, which keeps
 * them aligned.
 */
#include "dsp/conv/std_convolver.h"

#include <algorithm>

#include "dsp/support/denormal_guard.h"

namespace vesh::dsp::cab_detail {

StdConvolver::StdConvolver(const std::vector<double>& ir)
    : headLength_(static_cast<int>(std::min<std::size_t>(kHead, ir.size()))),
      head_(static_cast<std::size_t>(headLength_)),
      history_(2 * kHead, 0.0) {
    for (int k = 0; k < headLength_; ++k) head_[static_cast<std::size_t>(k)] = ir[static_cast<std::size_t>(headLength_ - 1 - k)];
    if (ir.size() > static_cast<std::size_t>(kHead)) {
        tail_ = std::make_unique<PartitionedTail>(std::vector<double>(ir.begin() + kHead, ir.end()), 64, 512);
    }
}

void StdConvolver::process(float* io, int n) {
    if (n <= 0) return;
    DenormalGuard guard;
    const int h = headLength_;
    for (int i = 0; i < n; ++i) {
        const double x = io[i];
        history_[static_cast<std::size_t>(position_)] = x;
        history_[static_cast<std::size_t>(position_ + kHead)] = x;
        // With h = 64 and position_ = 0 the product runs over indices 1 to 64, ending at the copy
        // of x just stored.
        const double* newest = history_.data() + position_ + kHead - (h - 1);
        double sum = 0.0;
        for (int k = 0; k < h; ++k) sum += newest[k] * head_[static_cast<std::size_t>(k)];
        position_ = (position_ + 1) & (kHead - 1);
        if (tail_) sum += tail_->tick(x);
        io[i] = static_cast<float>(sum);
    }
}

}  // namespace vesh::dsp::cab_detail
