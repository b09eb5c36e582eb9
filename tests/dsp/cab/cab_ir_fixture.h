#pragma once

// Multi-channel float WAV files and a direct-convolution reference for the
// IR source tests.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dsp/conv/conv_reference.h"
#include "tests/dsp/ir/wav_fixture.h"

namespace vesh::test {

// A 32-bit float WAV at 48 kHz; channels[c][i] is sample i of channel c,
// shorter channels padded with zeros.
inline wav::Bytes floatWav(const std::vector<std::vector<double>>& channels, unsigned rate = 48000) {
    size_t frames = 0;
    for (const auto& channel : channels) frames = std::max(frames, channel.size());
    wav::Bytes data;
    for (size_t i = 0; i < frames; ++i)
        for (const auto& channel : channels) wav::putFloat(data, i < channel.size() ? static_cast<float>(channel[i]) : 0.0f);
    return wav::file({.tag = 3, .channels = static_cast<std::uint16_t>(channels.size()), .rate = rate, .bits = 32},
                     data);
}

// out == x convolved with h, sample by sample, within tol.
inline void expectConvolved(const std::vector<float>& out, const std::vector<float>& x, const std::vector<double>& h,
                            double tol = 1e-5) {
    ASSERT_EQ(out.size(), x.size());
    for (size_t n = 0; n < x.size(); ++n) ASSERT_NEAR(out[n], directOutput(x, h, n), tol) << "sample " << n;
}

}  // namespace vesh::test
