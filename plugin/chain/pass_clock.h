#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <semaphore.h>

namespace OlvarenVesh {

// Where the periods of the background threads come from. The default waits
// on the steady clock; tests hand in a clock they advance themselves, so a
// period is read from the waits asked for rather than from wall time.
class IPassClock {
public:
    virtual ~IPassClock() = default;
    // Blocks on `wake` (whose mutex `lock` holds) until `period` has passed
    // or `done()` holds; returns done(). Whoever makes done() true notifies
    // `wake` under its mutex.
    virtual bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         std::chrono::nanoseconds period, const std::function<bool()>& done) = 0;
    // Waits for a post of `posted` (consuming it) for at most `period`:
    // true when posted, false when the period ran out. Whoever posts needs
    // no lock, which keeps the audio thread's wake-up lock-free.
    virtual bool waitPosted(sem_t& posted, std::chrono::nanoseconds period) = 0;
};

IPassClock& steadyPassClock();

}  // namespace OlvarenVesh
