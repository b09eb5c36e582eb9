#pragma once

namespace OlvarenVesh {

// 10^(dB / 20), exactly 1 at 0 dB so a neutral gain leaves samples bit-exact.
float dbToGain(double dB);

}  // namespace OlvarenVesh
