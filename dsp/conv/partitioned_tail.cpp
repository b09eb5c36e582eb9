/*
 * Cuts the taps into consecutive ranges, gives each its own FFT stage and pairs that stage with
 * the delay that lines its output up with the others. Stages and delays are parallel lists, with a
 * null delay where none is needed.
 */
#include "dsp/conv/partitioned_tail.h"

#include <algorithm>

namespace vesh::dsp::cab_detail {

PartitionedTail::PartitionedTail(const std::vector<double>& taps, int firstBlock, int largestBlock)
    : firstBlock_(firstBlock) {
    const std::size_t total = taps.size();
    std::vector<std::size_t> bounds{0, static_cast<std::size_t>(firstBlock), 2 * static_cast<std::size_t>(firstBlock)};
    // With firstBlock 64 and largestBlock 512 the bounds become 0, 64, 128, 256, 512; the next
    // block would be 512, so the loop stops and the taps from 512 on share one stage.
    while (bounds.back() < total) {
        const std::size_t block = 2 * (bounds.back() - bounds[bounds.size() - 2]);
        if (block >= static_cast<std::size_t>(largestBlock)) break;
        bounds.push_back(bounds.back() + block);
    }

    std::size_t end = 0;
    bool made = false;
    for (std::size_t b = 0; b + 1 < bounds.size() && bounds[b] < total; ++b) {
        const std::size_t s = bounds[b], e = bounds[b + 1];
        std::vector<double> stageTaps(e - s, 0.0);
        std::copy(taps.begin() + static_cast<std::ptrdiff_t>(s),
                  taps.begin() + static_cast<std::ptrdiff_t>(std::min(e, total)), stageTaps.begin());
        addStage(static_cast<int>(s), static_cast<int>(e - s), stageTaps);
        end = e;
        made = true;
    }
    if (made && end < total) {
        addStage(static_cast<int>(end), largestBlock,
                 std::vector<double>(taps.begin() + static_cast<std::ptrdiff_t>(end), taps.end()));
    }
    // Without taps, a single zero stage keeps the tail silent but present.
    if (!made) addStage(0, firstBlock, std::vector<double>(static_cast<std::size_t>(firstBlock), 0.0));
}

void PartitionedTail::addStage(int offset, int blockSize, const std::vector<double>& taps) {
    stages_.push_back(std::make_unique<FftStage>(taps, blockSize));
    // For firstBlock 64, the stage at offset 128 with blocks of 128 waits 128 + 64 - 128 = 64
    // samples, while the first stage waits 0.
    const int delay = offset + firstBlock_ - blockSize;
    delays_.push_back(delay > 0 ? std::make_unique<StageDelay>(static_cast<std::size_t>(delay)) : nullptr);
}

}  // namespace vesh::dsp::cab_detail
