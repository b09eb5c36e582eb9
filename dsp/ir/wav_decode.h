#pragma once

#include <cstdint>
#include <cstring>

// Little-endian fields and samples of RIFF/WAVE files, shared by both WAV
// readers. Callers check that the bytes exist.

namespace vesh::dsp::wav {

inline constexpr std::uint16_t kFormatPcm = 1;
inline constexpr std::uint16_t kFormatFloat = 3;
inline constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Files above this are refused before they are read: an IR is seconds long.
inline constexpr std::uint64_t kMaxFileBytes = 64ull << 20;
// IR files outside these rates are damaged or not IRs; a tiny rate would ask
// for a huge resampled result.
inline constexpr double kMinRate = 8000.0;
inline constexpr double kMaxRate = 768000.0;

inline std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Signed integer PCM of 16, 24 or 32 bits, and unsigned 8-bit, scaled to
// -1..1.
inline double pcmSample(const std::uint8_t* p, int bits) {
    switch (bits) {
        case 8: return (static_cast<int>(p[0]) - 128) / 128.0;
        case 16: return static_cast<std::int16_t>(le16(p)) / 32768.0;
        case 24: {
            std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
            if (v & 0x800000) v -= 0x1000000;
            return v / 8388608.0;
        }
        case 32: return static_cast<std::int32_t>(le32(p)) / 2147483648.0;
        default: return 0.0;
    }
}

inline double float32Sample(const std::uint8_t* p) {
    const std::uint32_t bits = le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline double float64Sample(const std::uint8_t* p) {
    const std::uint64_t bits = le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace vesh::dsp::wav
