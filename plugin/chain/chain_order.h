#pragma once

#include <cstdint>

namespace OlvarenVesh {

// A chain order packed into one 32-bit value, so that the main thread can
// hand it to the audio thread with a single store: four bits per entry from
// the least significant up, each holding slot + 1; the first nibble of 0 (or
// above 8) ends the list. 0 is the empty order.
constexpr int kMaxOrder = 8;

// Entries outside 0..7 and repeats are skipped; at most eight are packed.
// A null pointer gives the empty order.
std::uint32_t packChainOrder(const int* slots, int count);

// Writes the slots of a packed order to out (room for eight); returns how many.
int unpackChainOrder(std::uint32_t packed, int* out);

// Marks in keepFlags which entries of `kept` form a longest common
// subsequence with `next`. Among equally long ones, the tie is broken by
// dropping an entry of `kept` first, so in (A, B, C) -> (A, C, B) the moved
// B is the one that leaves, not C. Both lists hold at most eight entries.
void commonSubsequence(const int* kept, int keptCount, const int* next, int nextCount, bool* keepFlags);

}  // namespace OlvarenVesh
