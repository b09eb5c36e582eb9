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

// The user IR paths of the head and the capture slots of the tail.
inline constexpr int kStateUserIrs = 3;
inline constexpr int kStateChainSlots = 8;

// The texts of the head in stream order: what each holds (for messages),
// the version that brought it and its limit.
enum class StateHeadText { ampChannelId, userIr0, ampMemory, ampState, userIr1, userIr2 };
struct StateHeadTextLayout {
    StateHeadText text;
    const char* what;
    std::int32_t since;
    std::uint32_t limit;
};
inline constexpr std::array<StateHeadTextLayout, 6> kStateHeadTexts = {{
    {StateHeadText::ampChannelId, "amp channel id", 1, kStateChannelIdLimit},
    {StateHeadText::userIr0, "IR path", 2, kStatePathLimit},
    {StateHeadText::ampMemory, "capture block", 3, kStateBlobLimit},
    {StateHeadText::ampState, "amp state", 5, kStateBlobLimit},
    {StateHeadText::userIr1, "second IR path", 6, kStatePathLimit},
    {StateHeadText::userIr2, "room IR path", 6, kStatePathLimit},
}};

// The layout a stored version is read with: below 1 as 1, above the
// current one as the current one.
std::int32_t stateLayoutVersion(std::int32_t storedVersion);

// The number of values a stream of this layout version holds: 204, 202 or 129.
int processorStateValueCount(std::int32_t version);

}  // namespace OlvarenVesh
