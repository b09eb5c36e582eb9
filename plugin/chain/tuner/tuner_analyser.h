#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "plugin/chain/pass_clock.h"
#include "plugin/chain/tuner/pitch_detection.h"
#include "plugin/chain/tuner/tuner_feed.h"

namespace OlvarenVesh {

// One per edit controller while the tuner is open: every 20 ms (from the end
// of one analysis to the next) it copies the newest 0.45 s of input out of
// the feed and keeps the pitch reading for the editor to poll.
class TunerAnalyser {
public:
    explicit TunerAnalyser(IPassClock& clock = steadyPassClock()) : clock_(clock) {}
    ~TunerAnalyser() { stop(); }
    TunerAnalyser(const TunerAnalyser&) = delete;
    TunerAnalyser& operator=(const TunerAnalyser&) = delete;

    // Stops a running analysis first; an empty feed leaves the analyser stopped.
    void start(std::shared_ptr<TunerFeed> feed);
    void stop();
    TunerReading reading() const;
    bool isRunning() const { return running_.load(std::memory_order_acquire); }

private:
    void threadMain();

    IPassClock& clock_;
    std::shared_ptr<TunerFeed> feed_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    TunerReading reading_;
};

}  // namespace OlvarenVesh
