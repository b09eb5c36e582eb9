#pragma once

#include <cstddef>
#include <vector>

namespace vesh::dsp {

// Drops trailing samples below threshold times the peak and fades the new
// end over at most fade samples (raised cosine ending just above zero). An
// all-zero IR becomes empty.
void trimIrTail(std::vector<double>& ir, double threshold, std::size_t fade);

// Full linear convolution (|a| + |b| - 1 samples) by FFT; empty when either
// input is empty.
std::vector<double> convolveIr(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace vesh::dsp
