/*
 * Supplies one shared clock for timed waits, either on a condition variable or on a semaphore.
 */
#include "plugin/chain/pass_clock.h"

#include <cerrno>
#include <ctime>

namespace OlvarenVesh {

namespace {

class SteadyPassClock final : public IPassClock {
public:
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::chrono::nanoseconds period,
                 const std::function<bool()>& done) override {
        return wake.wait_for(lock, period, done);
    }

    bool waitPosted(sem_t& posted, std::chrono::nanoseconds period) override {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        // A timespec needs its nanoseconds below one billion, so the excess is carried:
        // 900,000,000 plus 250,000,000 becomes 1 s and 150,000,000.
        const long long total = deadline.tv_nsec + static_cast<long long>(period.count());
        deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000LL);
        deadline.tv_nsec = static_cast<long>(total % 1'000'000'000LL);
        // The deadline is absolute, so trying again after a signal does not lengthen the wait.
        for (;;) {
            if (sem_clockwait(&posted, CLOCK_MONOTONIC, &deadline) == 0) return true;
            if (errno != EINTR) return false;  // ETIMEDOUT: the period ran out
        }
    }
};

}  // namespace

IPassClock& steadyPassClock() {
    static SteadyPassClock clock;
    return clock;
}

}  // namespace OlvarenVesh
