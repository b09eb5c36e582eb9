/*
 * Runs a background thread that repeatedly copies recent input from a shared feed and publishes a
 * pitch reading. The feed pointer changes only while no thread runs, because start and stop join
 * the old thread first, so the thread uses it without a lock. The mutex covers the stop flag and
 * the reading, while copying and pitch detection run outside it and do not hold up a poll.
 */
#include "plugin/chain/tuner/tuner_analyser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace OlvarenVesh {

void TunerAnalyser::start(std::shared_ptr<TunerFeed> feed) {
    stop();
    if (!feed) return;
    feed_ = std::move(feed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
        reading_ = TunerReading{};
    }
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { threadMain(); });
}

void TunerAnalyser::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    running_.store(false, std::memory_order_release);
    // Released only after the join, since threadMain works through a plain reference to the feed.
    feed_.reset();
}

TunerReading TunerAnalyser::reading() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reading_;
}

void TunerAnalyser::threadMain() {
    const TunerFeed& feed = *feed_;
    // Audio written before the tuner opened is never analysed.
    const std::uint64_t since = feed.writeCount.load(std::memory_order_acquire);
    std::vector<float> samples;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (clock_.waitFor(lock, wake_, std::chrono::milliseconds(20), [this] { return stop_; })) return;
        lock.unlock();

        const double rate = feed.sampleRate.load(std::memory_order_acquire);
        const double wanted = std::ceil(0.45 * rate);
        const auto count = static_cast<std::uint32_t>(std::clamp(wanted, 0.0, static_cast<double>(TunerFeed::kMaxCopy)));
        const bool whole = feed.copyLatest(samples, count, since);
        if (whole) {
            const TunerReading result = detectPitch(samples.data(), static_cast<int>(samples.size()), rate);
            lock.lock();
            reading_ = result;
        } else {
            // A copy that may have been overwritten leaves the previous reading in place.
            lock.lock();
        }
    }
}

}  // namespace OlvarenVesh
