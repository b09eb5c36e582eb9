#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesh::dsp {

// Sample-rate conversion of impulse responses by a Kaiser-windowed sinc
// whose cutoff is `cutoff` times the lower of the two Nyquist frequencies.
// Both resamplers answer an empty IR for an empty input or a rate that is not
// positive, and the input itself when the rates agree within 1e-9. Not for
// the audio thread.

// Evaluates the kernel for every output sample and tap.
std::vector<double> resampleIr(const std::vector<double>& in, double srcRate, double dstRate, int halfTaps,
                               double beta, double cutoff);

// The same kernel from a table: one row per output phase when both rates
// are whole numbers with at most 4096 phases, else 1025 rows interpolated
// linearly.
std::vector<double> resampleIrPolyphase(const std::vector<double>& in, double srcRate, double dstRate, int halfTaps,
                                        double beta, double cutoff);
// With the system's parameters: 32 half-taps, beta 9, cutoff 0.96.
std::vector<double> resampleIrPolyphase(const std::vector<double>& in, double srcRate, double dstRate);

// Whether resampleIrPolyphase tabulates one row per output phase: both
// rates whole numbers up to 1e9 whose reduced ratio up / down has
// 1 <= up <= 4096.
bool irIntegralRatio(double srcRate, double dstRate, std::int64_t& up, std::int64_t& down);

// Modified Bessel function of the first kind, order 0 (power series).
double besselI0(double x);

// ceil(n * dst / src - 1e-7): the small subtraction keeps an exact product
// from gaining a sample.
std::size_t irOutputLength(std::size_t n, double srcRate, double dstRate);

}  // namespace vesh::dsp
