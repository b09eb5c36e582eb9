/*
 * Passes audio and meter figures from one writer to readers without locks. push fills ring cells
 * and then publishes a running count; copyLatest reads the count, copies the samples just before
 * it and reads the count again to judge whether the writer came too close. The count itself is not
 * reduced to the ring size, only the cell index is masked, so positions can be compared by
 * subtraction.
 */
#include "plugin/chain/tuner/tuner_feed.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace OlvarenVesh {

void TunerFeed::AlignedFree::operator()(float* p) const noexcept { std::free(p); }

TunerFeed::TunerFeed() {
    // The memory must go back through free, hence the ring's own deleter. The size, 524288 bytes,
    // is a multiple of the 32-byte alignment.
    void* memory = std::aligned_alloc(32, kRingSize * sizeof(float));
    if (!memory) throw std::bad_alloc();
    std::memset(memory, 0, kRingSize * sizeof(float));
    ring_.reset(static_cast<float*>(memory));
}

void TunerFeed::push(const float* samples, std::int32_t n) noexcept {
    if (!samples || n <= 0) return;
    // Relaxed is enough here because the pushing thread is the only one that writes the count.
    const std::uint64_t count = writeCount.load(std::memory_order_relaxed);
    float* ring = ring_.get();
    // Relaxed atomic cells: a reader may copy while this overwrites, and
    // finds out from the count afterwards; plain floats would be a data race.
    for (std::int32_t i = 0; i < n; ++i)
        std::atomic_ref<float>(ring[(count + static_cast<std::uint64_t>(i)) & kRingMask])
            .store(samples[i], std::memory_order_relaxed);
    writeCount.store(count + static_cast<std::uint64_t>(n), std::memory_order_release);
}

void TunerFeed::raisePeak(std::atomic<float>& hold, float peak) noexcept {
    if (peak > hold.load(std::memory_order_relaxed)) hold.store(peak, std::memory_order_relaxed);
}

float TunerFeed::takePeak(std::atomic<float>& hold) noexcept { return hold.exchange(0.0f, std::memory_order_acquire); }

void TunerFeed::storeSlotMeter(int slot, std::int32_t state, bool inOrder, bool playing, float cpu) noexcept {
    if (slot < 0 || slot >= kSlots) return;
    const auto i = static_cast<std::size_t>(slot);
    slotStates[i].store(state, std::memory_order_release);
    slotFlags[i].store((inOrder ? 1 : 0) | (playing ? 2 : 0), std::memory_order_release);
    slotCpu[i].store(cpu, std::memory_order_release);
}

TunerFeed::SlotView TunerFeed::slotStatus(int slot) const noexcept {
    SlotView view;
    if (slot < 0 || slot >= kSlots) return view;
    const auto i = static_cast<std::size_t>(slot);
    view.state = slotStates[i].load(std::memory_order_acquire);
    const std::int32_t flags = slotFlags[i].load(std::memory_order_acquire);
    view.inOrder = (flags & 1) != 0;
    view.audible = (flags & 2) != 0;
    view.cpu = slotCpu[i].load(std::memory_order_acquire);
    return view;
}

void TunerFeed::storeMeterTotals(float chainLoad, float pluginLoad) noexcept {
    chainCpu.store(chainLoad, std::memory_order_release);
    pluginCpu.store(pluginLoad, std::memory_order_release);
    // Stored last, so a reader that acquires true also sees the totals stored before it.
    meterValid.store(true, std::memory_order_release);
}

bool TunerFeed::copyLatest(std::vector<float>& out, std::uint32_t maxCount, std::uint64_t since) const {
    const std::uint64_t w = writeCount.load(std::memory_order_acquire);
    // A count at or below since yields an empty copy rather than an unsigned wrap-around.
    const std::uint64_t available = w > since ? w - since : 0;
    std::uint64_t n = available;
    if (n > maxCount) n = maxCount;
    // With at most half the ring copied, the writer can add 65536 samples meanwhile before the
    // final check fails.
    if (n > kMaxCopy) n = kMaxCopy;
    out.resize(static_cast<std::size_t>(n));
    const std::uint64_t first = w - n;
    float* ring = ring_.get();
    for (std::uint64_t i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = std::atomic_ref<float>(ring[(first + i) & kRingMask]).load(std::memory_order_relaxed);
    // The fence keeps the ring loads above before the second count load.
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint64_t w2 = writeCount.load(std::memory_order_acquire);
    // Sample first shares its cell with sample first + 131072. With w = 200000 and n = 21600,
    // first is 178400, and the copy is rejected once w2 exceeds 309472.
    return w2 - first <= kRingSize;
}

}  // namespace OlvarenVesh
