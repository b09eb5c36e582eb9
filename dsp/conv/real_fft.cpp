/*
 * Wraps KissFFT's real transforms and converts between its n/2 + 1 complex bins and the packed
 * layout of n floats. Both directions go through bins_, which lets input and output share a buffer
 * but rules out concurrent calls on one object.
 */
#include "dsp/conv/real_fft.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <kiss_fftr.h>

#include "dsp/conv/complex_mac.h"
#include "dsp/conv/cpu_support.h"

namespace vesh::dsp {

static_assert(sizeof(kiss_fft_cpx) == 2 * sizeof(float), "KissFFT must be built for float");

void AlignedFree::operator()(float* p) const noexcept {
    std::free(p);
}

AlignedFloats RealFft::allocate(std::size_t count) {
    constexpr std::size_t kAlign = 64;
    // aligned_alloc wants a size that is a multiple of the alignment, so 10 floats, 40 bytes,
    // become 64. A count of zero still gets one 64-byte unit.
    const std::size_t bytes = (count * sizeof(float) + kAlign - 1) / kAlign * kAlign;
    void* p = std::aligned_alloc(kAlign, bytes == 0 ? kAlign : bytes);
    if (p) std::memset(p, 0, bytes == 0 ? kAlign : bytes);
    return AlignedFloats(static_cast<float*>(p));
}

std::unique_ptr<RealFft> RealFft::create(int n) {
    if (n < 2 || n % 2 != 0) return nullptr;
    std::unique_ptr<RealFft> fft(new (std::nothrow) RealFft());
    if (!fft) return nullptr;
    fft->n_ = n;
    fft->forwardPlan_ = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    fft->backwardPlan_ = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    // Returning here destroys the object, and its destructor frees whichever plan was made.
    if (!fft->forwardPlan_ || !fft->backwardPlan_) return nullptr;
    fft->bins_.assign(static_cast<std::size_t>(n) + 2, 0.0f);
    fft->mac_ = cpuSupportsFastConvolver() ? complexMacAvx2 : complexMacBaseline;
    return fft;
}

RealFft::~RealFft() {
    if (forwardPlan_) kiss_fftr_free(forwardPlan_);
    if (backwardPlan_) kiss_fftr_free(backwardPlan_);
}

void RealFft::forward(const float* in, float* out) {
    auto* bins = reinterpret_cast<kiss_fft_cpx*>(bins_.data());
    kiss_fftr(forwardPlan_, in, bins);
    out[0] = bins_[0];
    // The DC and Nyquist bins of a real signal have no imaginary part, so Nyquist fits in the slot
    // after DC. For n = 8 it is bin 4, at floats 8 and 9.
    out[1] = bins_[static_cast<std::size_t>(n_)];
    std::memcpy(out + 2, bins_.data() + 2, static_cast<std::size_t>(n_ - 2) * sizeof(float));
}

// Undoes the packing first: Nyquist returns to its own bin and both imaginary parts are set to
// zero, since bins_ still holds values from an earlier call.
void RealFft::backward(const float* in, float* out) {
    bins_[0] = in[0];
    bins_[1] = 0.0f;
    std::memcpy(bins_.data() + 2, in + 2, static_cast<std::size_t>(n_ - 2) * sizeof(float));
    bins_[static_cast<std::size_t>(n_)] = in[1];
    bins_[static_cast<std::size_t>(n_) + 1] = 0.0f;
    kiss_fftri(backwardPlan_, reinterpret_cast<const kiss_fft_cpx*>(bins_.data()), out);
}

void RealFft::multiplyAccumulate(const float* a, const float* b, float* ab, float scaling) const {
    mac_(a, b, ab, n_, scaling);
}

}  // namespace vesh::dsp
