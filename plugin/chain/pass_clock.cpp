#include "plugin/chain/pass_clock.h"

namespace OlvarenVesh {

namespace {

class SteadyPassClock final : public IPassClock {
public:
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::chrono::nanoseconds period,
                 const std::function<bool()>& done) override {
        return wake.wait_for(lock, period, done);
    }
};

}  // namespace

IPassClock& steadyPassClock() {
    static SteadyPassClock clock;
    return clock;
}

}  // namespace OlvarenVesh
