#pragma once

#include <cmath>

namespace OlvarenVesh {

// The fade law of the chain: 0 at 0, 1 at 1, flat at both ends.
inline double raisedCosine(double x) { return 0.5 - 0.5 * std::cos(3.14159265358979323846 * x); }

}  // namespace OlvarenVesh
