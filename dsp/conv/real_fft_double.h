#pragma once

#include <cstdint>
#include <vector>

namespace vesh::dsp {

// Real FFT of N = 2^k points (N >= 4) in double precision: an N/2-point
// radix-2 complex FFT of the even/odd pairs plus a split step. Forward is
// unnormalised, inverse scales by 1/N. Tables are built by prepare; the
// transforms allocate nothing.
//
// The steps of a transform are also callable one index range at a time, for
// a caller that spreads one transform over many calls; every element of a
// step is independent of the others in it, so any split into ranges gives
// the result of forward or inverse bit for bit.
class RealFftDouble {
public:
    // Allocates. False (and the size unchanged) unless n is a power of two >= 4.
    bool prepare(std::int32_t n);
    std::int32_t size() const { return n_; }

    // in: N samples. re, im: N/2 + 1 bins each. Uses the internal work buffer.
    void forward(const double* in, double* re, double* im);
    // re, im: N/2 + 1 bins (imaginary parts of bins 0 and N/2 ignored). out: N samples.
    void inverse(const double* re, const double* im, double* out);

    // forward = load [0, N), reorder [0, N/2), every butterfly stage s <
    // stages() over [0, N/4), split [0, N/2 + 1).
    // inverse = unsplit [0, N/2), reorder, every stage (inverse), store [0, N).
    std::int32_t stages() const { return stages_; }
    void load(const double* in, std::int32_t from, std::int32_t to);
    void reorder(std::int32_t from, std::int32_t to);
    void butterflies(std::int32_t stage, bool inverse, std::int32_t from, std::int32_t to);
    void split(double* re, double* im, std::int32_t from, std::int32_t to) const;
    void unsplit(const double* re, const double* im, std::int32_t from, std::int32_t to);
    void store(double* out, std::int32_t from, std::int32_t to) const;

private:
    std::int32_t n_ = 0;
    std::int32_t stages_ = 0;
    std::vector<std::int32_t> bitReverse_;  // N/2 entries
    std::vector<double> twCos_, twSin_;     // per-stage twiddles of the N/2-point FFT
    std::vector<double> splitCos_, splitSin_;  // cos and -sin of 2*pi*k/N, k = 0..N/2
    std::vector<double> work_;  // N/2 interleaved complex values
};

}  // namespace vesh::dsp
