#pragma once

#include <cstdint>
#include <span>

namespace vesh::dsp {

struct DelayLengthRules {
    bool primes = true;             // candidates must be prime
    bool closenessPenalty = true;   // penalise loops within 3 % of an earlier one
};

bool isPrime(std::int64_t n);

// Picks one length per target (samples), in order, near the target and away
// from simple ratios with the lines already chosen. extra[k] (may be empty)
// is added to line k's length when ratios are compared; a candidate on the
// exclusion list or already taken is never used. out has targets.size() slots.
void chooseDelayLengths(std::span<const double> targets, std::span<const double> extra,
                        std::span<const std::int32_t> exclude, const DelayLengthRules& rules,
                        std::span<std::int32_t> out);

}  // namespace vesh::dsp
