#pragma once

// A pass clock that stands still until the test advances it. Every wait the
// thread under test asks for is recorded, so a test reads the thread's
// periods from here instead of from wall time, and it knows when the thread
// is parked in a wait rather than guessing with a sleep.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include <semaphore.h>

#include "plugin/chain/pass_clock.h"

namespace vesh::test {

class FakePassClock : public OlvarenVesh::IPassClock {
public:
    using Duration = std::chrono::nanoseconds;

    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Duration period,
                 const std::function<bool()>& done) override {
        Duration deadline;
        {
            std::lock_guard<std::mutex> own(mutex_);
            deadline = now_ + period;
            periods_.push_back(period);
            waiterMutex_ = lock.mutex();
            waiterWake_ = &wake;
            ++parked_;
            changed_.notify_all();
        }
        wake.wait(lock, [&] { return done() || now() >= deadline; });
        std::lock_guard<std::mutex> own(mutex_);
        --parked_;
        return done();
    }

    // A post needs no lock of ours, so the parked thread looks for one every
    // millisecond of real time, besides waking at once when time advances.
    bool waitPosted(sem_t& posted, Duration period) override {
        std::unique_lock<std::mutex> own(mutex_);
        const Duration deadline = now_ + period;
        periods_.push_back(period);
        ++parked_;
        changed_.notify_all();
        bool wasPosted = false;
        for (;;) {
            if (sem_trywait(&posted) == 0) {
                wasPosted = true;
                break;
            }
            if (now_ >= deadline) break;
            advanced_.wait_for(own, std::chrono::milliseconds(1));
        }
        --parked_;
        return wasPosted;
    }

    Duration now() const {
        std::lock_guard<std::mutex> own(mutex_);
        return now_;
    }

    // Moves the time on and wakes a parked thread to look at it.
    void advance(Duration step) {
        std::mutex* waiterMutex = nullptr;
        std::condition_variable* waiterWake = nullptr;
        {
            std::lock_guard<std::mutex> own(mutex_);
            now_ += step;
            waiterMutex = waiterMutex_;
            waiterWake = waiterWake_;
        }
        advanced_.notify_all();
        if (!waiterWake) return;
        // Taking the waiter's mutex orders this after its predicate check,
        // so the notification cannot fall between check and sleep.
        { std::lock_guard<std::mutex> order(*waiterMutex); }
        waiterWake->notify_all();
    }

    // Waits until the thread has begun its count-th wait and is parked in it;
    // false after a generous limit (a thread that never waits again).
    bool waitForWait(std::size_t count) {
        std::unique_lock<std::mutex> own(mutex_);
        return changed_.wait_for(own, std::chrono::seconds(20),
                                 [&] { return periods_.size() >= count && parked_ > 0; });
    }

    std::vector<Duration> periods() const {
        std::lock_guard<std::mutex> own(mutex_);
        return periods_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable advanced_;
    Duration now_{0};
    std::vector<Duration> periods_;
    std::mutex* waiterMutex_ = nullptr;
    std::condition_variable* waiterWake_ = nullptr;
    int parked_ = 0;
};

}  // namespace vesh::test
