#pragma once

namespace vesh {

// True when n <= 0 or the single-precision sum of x[j]^2 is finite.
bool isFiniteEnergy(const float* x, int n);

// The engine's output stage: |y| <= 1 passes, a non-finite y becomes 0, and
// anything louder bends smoothly towards, never past, magnitude 2:
// sign(y) * (1 + tanh(|y| - 1)).
float softClip(float y);

}  // namespace vesh
