#pragma once

// Measures of test signals, computed in double so that the figures do not
// depend on the order in which the code under test rounded.

#include <cstddef>
#include <limits>
#include <vector>

namespace vesh::test {

inline constexpr std::size_t kToEnd = std::numeric_limits<std::size_t>::max();

// Root mean square of x[from, to); 0 for an empty range.
double rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = kToEnd);

// Standard deviation: how much of a signal is signal rather than offset.
double deviation(const std::vector<float>& x);

// Largest |a[i] - b[i]| over [from, to) of the shorter of the two.
double maxAbsDiff(const std::vector<float>& a, const std::vector<float>& b, std::size_t from = 0,
                  std::size_t to = kToEnd);
double maxAbsDiff(const std::vector<float>& a, const std::vector<double>& b, std::size_t from = 0,
                  std::size_t to = kToEnd);

// Same length and the same bit pattern in every sample (NaNs and signed
// zeros included).
bool sameBits(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace vesh::test
