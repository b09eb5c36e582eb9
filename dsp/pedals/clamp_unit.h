#pragma once

namespace vesh::dsp {

// A normalised parameter value limited to 0..1; a NaN becomes 0.
inline float clampUnit(float v) noexcept { return v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; }

}  // namespace vesh::dsp
