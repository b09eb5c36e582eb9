#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace vesh::dsp {

// Pack and generated-cabinet IRs play through the cabinet's convolver, whose
// cost and memory grow with the IR; a cabinet response is well under a
// second, so anything longer than this is no cabinet IR.
inline constexpr double kMaxCabIrSeconds = 4.0;

// Empty when an IR of `samples` at `rate` fits, else why it is refused.
inline std::string cabIrLengthProblem(std::size_t samples, double rate) {
    if (rate <= 0.0 || static_cast<double>(samples) <= kMaxCabIrSeconds * rate) return {};
    char text[96];
    std::snprintf(text, sizeof text, "IR too long: %.2f s, at most %.0f s", static_cast<double>(samples) / rate,
                  kMaxCabIrSeconds);
    return text;
}

}  // namespace vesh::dsp
