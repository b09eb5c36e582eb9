/*
 * Measures how long a block took against the audio time it covers and publishes the smoothed load
 * with the chain's slot states to the feed. The constructor of ProcessMeter reads the clock and
 * the destructor calls updateMeter, which shields it from exceptions thrown in meterBlock.
 */
#include "plugin/processor/process_meter.h"

#include <chrono>
#include <cmath>

#include "plugin/processor/olvaren_vesh_processor.h"

namespace OlvarenVesh {

ProcessMeter::ProcessMeter(OlvarenVeshProcessor& processor, std::int32_t samples)
    : processor_(processor), start_(processor.nowNanoseconds()), samples_(samples) {}

ProcessMeter::~ProcessMeter() { processor_.updateMeter(start_, samples_); }

std::int64_t OlvarenVeshProcessor::nowNanoseconds() const {
    if (services.clockNanoseconds) return services.clockNanoseconds();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void OlvarenVeshProcessor::updateMeter(std::int64_t start, int32 samples) noexcept {
    try {
        meterBlock(start, samples);
    } catch (...) {
        // The meter must not turn a block's failure into a second one.
    }
}

void OlvarenVeshProcessor::meterBlock(std::int64_t start, int32 samples) {
    // The negated comparison refuses a NaN rate as well as zero, so the divisions below are
    // defined.
    if (samples <= 0 || !(rate > 0.0) || !feed) return;
    const double h = static_cast<double>(samples) / rate;
    // For 480 samples at 48000 Hz, h is 10 ms; a call that took 2 ms is a load of 20 percent.
    const double load = static_cast<double>(nowNanoseconds() - start) * 1e-9 / h * 100.0;
    // A time constant of 0.5 s whatever the block size.
    cpuLoad += (1.0 - std::exp(-2.0 * h)) * (load - cpuLoad);
    // Without a chain the running average still advances, but nothing is published.
    if (!chain) return;
    for (int slot = 0; slot < kChainSlots; ++slot) {
        const ChainSlotStatus status = chain->slotStatus(slot);
        feed->storeSlotMeter(slot, status.state, status.inOrder, status.audible, status.cpu);
    }
    feed->storeMeterTotals(chain->cpuLoad(), static_cast<float>(cpuLoad));
}

}  // namespace OlvarenVesh
