#pragma once

#include <string>

namespace OlvarenVesh {

// "Pre 1".."Pre 4" for effect slots 0..3, "Post 1".."Post 4" for 4..7.
std::string effectSlotName(int slot);

// Ids of the capture slot and effect slot parameter groups (j = 0..8).
inline constexpr int kParamGroupStride = 16;
inline constexpr int kParamGroupMembers = 9;

}  // namespace OlvarenVesh
