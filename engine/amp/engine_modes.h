#pragma once

namespace vesh {

// Which path of a model plays: its generic graph, its fused kernel, or the
// fused output minus the generic one (a diagnostic that should be silence).
enum class KernelMode : unsigned { Generic = 0, Fused = 1, Difference = 2 };

// The two models of a channel; the value indexes a channel's model arrays.
enum class ModelQuality : int { Eco = 0, Hq = 1 };

constexpr int qualityIndex(ModelQuality q) { return static_cast<int>(q); }
constexpr ModelQuality otherQuality(ModelQuality q) {
    return q == ModelQuality::Eco ? ModelQuality::Hq : ModelQuality::Eco;
}

}  // namespace vesh
