#pragma once

namespace OlvarenVesh {

inline constexpr int kFxTypeEmpty = 0;
inline constexpr int kFxTypeCompressor = 1;
inline constexpr int kFxTypeEq = 2;
inline constexpr int kFxTypeFlanger = 3;
inline constexpr int kFxTypePhaser = 4;
inline constexpr int kFxTypeDelay = 5;
inline constexpr int kFxTypeSpringReverb = 6;
inline constexpr int kFxTypeHallReverb = 7;
inline constexpr int kFxTypeCount = 8;
inline constexpr int kFxKnobs = 6;

// The effect id of an FX type code; "" for a code outside 1..7 (0 is the
// empty slot).
const char* fxTypeEffectId(int type);

// Whether the type's effect mixes its own dry signal away (delay and the
// reverbs): the processor's slot blends these on the equal-power law.
// False for a code outside 1..7.
bool fxTypeFullWet(int type);

}  // namespace OlvarenVesh
