/*
 * Chooses delay lengths greedily: each line searches outwards from its rounded target and keeps
 * the candidate with the lowest penalty against the lines before it. Earlier choices are never
 * revisited, so the order of the targets affects the result. Hard rules (prime, not taken, not
 * excluded) reject a candidate outright, while closeness and simple ratios only add to its score.
 */
#include "dsp/reverb/delay_lengths.h"

#include <algorithm>
#include <cmath>

namespace vesh::dsp {
namespace {

constexpr double kRatioTolerance = 0.012;
constexpr double kWindow = 0.06;
constexpr double kCloseness = 0.03;

}  // namespace

bool isPrime(std::int64_t n) {
    if (n < 2) return false;
    if (n % 2 == 0) return n == 2;
    for (std::int64_t d = 3; d * d <= n; d += 2) {
        if (n % d == 0) return false;
    }
    return true;
}

void chooseDelayLengths(std::span<const double> targets, std::span<const double> extra,
                        std::span<const std::int32_t> exclude, const DelayLengthRules& rules,
                        std::span<std::int32_t> out) {
    const std::size_t n = std::min(targets.size(), out.size());
    auto extraOf = [&](std::size_t k) { return k < extra.size() ? extra[k] : 0.0; };

    for (std::size_t k = 0; k < n; ++k) {
        const std::int64_t h = std::lround(std::max(targets[k], 2.0));
        // Half-width of the normal search: a target of 1010 gives ceil(60.6) + 2 = 63 samples
        // either way.
        const std::int64_t w = static_cast<std::int64_t>(std::ceil(kWindow * static_cast<double>(h))) + 2;

        auto usable = [&](std::int64_t c) {
            if (c < 2) return false;
            if (rules.primes && !isPrime(c)) return false;
            for (std::size_t m = 0; m < k; ++m) {
                if (out[m] == c) return false;
            }
            return std::find(exclude.begin(), exclude.end(), c) == exclude.end();
        };
        auto score = [&](std::int64_t c) {
            int s = 0;
            for (std::size_t m = 0; m < k; ++m) {
                const double a = static_cast<double>(c) + extraOf(k);
                const double b = static_cast<double>(out[m]) + extraOf(m);
                // The larger length goes on top, so g is at least 1 and only ratios hh/ii above 1
                // need testing.
                const double g = a >= b ? a / b : b / a;
                if (rules.closenessPenalty && g - 1.0 < kCloseness) {
                    // Far above the 1 a simple ratio costs, so one close pair outweighs several
                    // simple ratios.
                    s += 1000;
                    continue;
                }
                bool simple = false;
                for (int hh = 2; hh <= 5 && !simple; ++hh) {
                    for (int ii = 1; ii < hh; ++ii) {
                        // Lengths 1500 and 1000 give g = 1.5, which matches hh = 3, ii = 2
                        // exactly.
                        if (std::fabs(ii * g / hh - 1.0) < kRatioTolerance) {
                            simple = true;
                            break;
                        }
                    }
                }
                if (simple) s += 1;
            }
            return s;
        };

        bool found = false;
        std::int64_t best = 0;
        int bestScore = 0;
        auto consider = [&](std::int64_t c) {
            if (!usable(c)) return;
            const int s = score(c);
            // Strictly less, so a tie stays with the candidate nearer the target, and with the
            // longer one at equal distance.
            if (!found || s < bestScore) {
                found = true;
                best = c;
                bestScore = s;
            }
        };
        for (std::int64_t j = 0;; ++j) {
            consider(h + j);
            if (j >= 1 && j <= w) consider(h - j);
            if (found && bestScore == 0) break;
            const std::int64_t next = j + 1;
            // Past w only upward candidates are tried: without limit while none is usable, or up
            // to 2 * w while the best still carries a closeness penalty.
            if (!(next <= w || !found || (bestScore > 999 && next <= 2 * w))) break;
        }
        out[k] = static_cast<std::int32_t>(best);
    }
}

}  // namespace vesh::dsp
