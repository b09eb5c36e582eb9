#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "plugin/chain/pass_clock.h"

namespace OlvarenVesh {

// The wake-up rule of the background thread: a pass 5 ms after the previous
// one ended, or at once after a kick; a stop request wins over a kick. The
// mutex guards only the two flags, so kick() never waits for a pass.
class WorkerWake {
public:
    static constexpr std::chrono::nanoseconds kPeriod{5'000'000};

    explicit WorkerWake(IPassClock& clock = steadyPassClock()) : clock_(clock) {}

    // Asks for a pass at once. Any thread, also from inside a pass.
    void kick();
    // Makes waitForPass return false from now on.
    void requestStop();
    // Clears both flags, for a thread about to start.
    void clear();
    // Blocks until the next pass is due: true for a pass (the kick is
    // consumed), false when the thread must end.
    bool waitForPass();

private:
    IPassClock& clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool kicked_ = false;
};

}  // namespace OlvarenVesh
