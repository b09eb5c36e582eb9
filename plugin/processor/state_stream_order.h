#pragma once

#include <array>
#include <cstdint>

namespace OlvarenVesh {

// The parameter ids of the processor state stream in stream order: the
// stream positions of plugin/core/param_table_defs.h.
inline constexpr int kStateValueCount = 204;
const std::array<std::int32_t, kStateValueCount>& stateStreamOrder();

// The stream's magics: four characters, the first most significant.
inline constexpr std::int32_t kStateMagic = ('O' << 24) | ('V' << 16) | ('R' << 8) | '1';
inline constexpr std::int32_t kStateTailMagic = ('O' << 24) | ('V' << 16) | ('R' << 8) | 'L';
inline constexpr std::int32_t kStateVersion = 9;

// Readers' limits of the head texts and the tail, in bytes.
inline constexpr std::uint32_t kStateChannelIdLimit = 256;
inline constexpr std::uint32_t kStatePathLimit = 4096;
inline constexpr std::uint32_t kStateBlobLimit = 1048576;

}  // namespace OlvarenVesh
