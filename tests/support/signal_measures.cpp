#include "tests/support/signal_measures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesh::test {

namespace {

template <class B>
double largestDifference(const std::vector<float>& a, const std::vector<B>& b, std::size_t from, std::size_t to) {
    to = std::min({to, a.size(), b.size()});
    double m = 0.0;
    for (std::size_t i = from; i < to; ++i) m = std::max(m, std::fabs(static_cast<double>(a[i]) - b[i]));
    return m;
}

}  // namespace

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    to = std::min(to, x.size());
    if (to <= from) return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

double deviation(const std::vector<float>& x) {
    if (x.empty()) return 0.0;
    double mean = 0.0;
    for (float v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double sum = 0.0;
    for (float v : x) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(x.size()));
}

double maxAbsDiff(const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to) {
    return largestDifference(a, b, from, to);
}

double maxAbsDiff(const std::vector<float>& a, const std::vector<double>& b, std::size_t from, std::size_t to) {
    return largestDifference(a, b, from, to);
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace vesh::test
