#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace OlvarenVesh {

// The one object a processor and its edit controller share: the input ring
// the tuner reads, peak holds, and the capture chain's per-slot figures.
// Every field group has exactly one writer thread; no lock is involved.
struct TunerFeed {
    static constexpr std::size_t kRingSize = 0x20000;  // 131072 samples, ~2.7 s at 48 kHz
    static constexpr std::uint64_t kRingMask = kRingSize - 1;
    static constexpr std::size_t kMaxCopy = 0x10000;  // half the ring
    static constexpr int kSlots = 8;

    TunerFeed();
    TunerFeed(const TunerFeed&) = delete;
    TunerFeed& operator=(const TunerFeed&) = delete;

    // Audio thread: appends n samples to the ring, then publishes the count
    // with release order so a reader that sees the count sees the samples.
    void push(const float* samples, std::int32_t n) noexcept;

    // Audio thread: raises a peak hold. A raise between a reader's two takes
    // may be lost, which only shortens the hold.
    static void raisePeak(std::atomic<float>& hold, float peak) noexcept;
    // Reader: the hold since the last take, leaving 0.
    static float takePeak(std::atomic<float>& hold) noexcept;

    // Audio thread, after each block with a capture chain: one slot's state,
    // flags (bit 0 in the order, bit 1 playing) and CPU figure; then the
    // totals, which mark the figures valid. Slots outside 0..7 are ignored.
    void storeSlotMeter(int slot, std::int32_t state, bool inOrder, bool playing, float cpu) noexcept;
    void storeMeterTotals(float chainLoad, float pluginLoad) noexcept;

    // Tuner thread: the newest samples written after the count value since,
    // oldest first, at most min(maxCount, 65536). False when the writer may
    // have overwritten the copied range meanwhile; the copy is then unusable.
    bool copyLatest(std::vector<float>& out, std::uint32_t maxCount, std::uint64_t since) const;

    // The controller's view of one slot's figures; all zero outside 0..7.
    struct SlotView {
        std::int32_t state = 0;
        bool inOrder = false;
        bool audible = false;  // its model ran in the most recent block
        float cpu = 0.0f;
    };
    SlotView slotStatus(int slot) const noexcept;

    std::array<std::atomic<std::int32_t>, kSlots> slotStates{};  // 0 empty, 1 loading, 2 ready, 3 error
    std::array<std::atomic<std::int32_t>, kSlots> slotFlags{};   // bit 0 in the order, bit 1 playing
    std::array<std::atomic<float>, kSlots> slotCpu{};
    std::atomic<float> chainCpu{0.0f};
    std::atomic<float> pluginCpu{0.0f};
    std::atomic<float> inputPeak{0.0f};
    std::atomic<float> outputPeak{0.0f};
    std::atomic<bool> meterValid{false};

    std::atomic<std::uint64_t> writeCount{0};
    std::atomic<bool> listening{false};
    std::atomic<bool> mute{false};
    std::atomic<double> sampleRate{48000.0};

    const float* ring() const { return ring_.get(); }

private:
    struct AlignedFree {
        void operator()(float* p) const noexcept;
    };
    std::unique_ptr<float[], AlignedFree> ring_;
};

}  // namespace OlvarenVesh
