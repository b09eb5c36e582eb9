#pragma once

#include <algorithm>

namespace vesh {

// Calls step(offset, count) over [0, n) in pieces of at most `piece`
// samples, for callees whose buffers hold only that many. Nothing happens
// for n <= 0 or piece < 1.
template <class Step>
void inPieces(int n, int piece, Step&& step) {
    if (piece < 1) return;
    for (int done = 0; done < n;) {
        const int c = std::min(n - done, piece);
        step(done, c);
        done += c;
    }
}

}  // namespace vesh
