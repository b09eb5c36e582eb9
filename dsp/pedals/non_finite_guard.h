#pragma once

#include <cmath>

namespace vesh::dsp {

// One sample through a pedal core that must never pass on or keep a NaN or
// an infinity: a non-finite input clears the core's audio state and is
// processed as 0; a non-finite result clears it again and gives 0.
// Parameters, smoothed values and LFO phases are the core's to keep, so
// clear() only empties delay lines, filter states and envelopes.
template <class Process, class Clear>
double guardNonFinite(double x, Process&& process, Clear&& clear) noexcept {
    if (!std::isfinite(x)) {
        clear();
        x = 0.0;
    }
    const double y = process(x);
    if (!std::isfinite(y)) {
        clear();
        return 0.0;
    }
    return y;
}

}  // namespace vesh::dsp
