#pragma once

namespace OlvarenVesh {

// A list-valued parameter's value v to an index: trunc(count * v) over v
// clamped to 0..1, capped at count - 1; a NaN counts as 0; 0 when count <= 1.
int normalizedToIndex(double v, int count);

// Index i of count to i / (count - 1), i clamped; 0 when count < 2.
double indexToNormalized(int index, int count);

// Switch option p (clamped to 0..3) to p / 3, rounded to float.
float switchPositionToNormalized(int position);

}  // namespace OlvarenVesh
