#pragma once

#include <atomic>
#include <chrono>

#include <semaphore.h>

#include "plugin/chain/pass_clock.h"

namespace OlvarenVesh {

// The wake-up rule of the background thread: a pass 5 ms after the previous
// one ended, or at once after a kick; a stop request wins over a kick.
// The flags are atomics and the sleeping thread waits on a POSIX semaphore,
// so kick() takes no lock and never blocks: sem_post is a futex wake, safe
// on the audio thread. The period is waited out on the given clock.
class WorkerWake {
public:
    static constexpr std::chrono::nanoseconds kPeriod{5'000'000};

    explicit WorkerWake(IPassClock& clock = steadyPassClock());
    ~WorkerWake();
    WorkerWake(const WorkerWake&) = delete;
    WorkerWake& operator=(const WorkerWake&) = delete;

    // Asks for a pass at once. Any thread, also from inside a pass.
    void kick();
    // Makes waitForPass return false from now on.
    void requestStop();
    // Clears both flags, for a thread about to start.
    void clear();
    // Blocks until the next pass is due: true for a pass (the kick is
    // consumed), false when the thread must end. One thread waits at a time.
    bool waitForPass();

private:
    void drain();

    IPassClock& clock_;
    sem_t posted_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> kicked_{false};
};

}  // namespace OlvarenVesh
