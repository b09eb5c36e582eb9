#include "plugin/tone3000/queue_clock.h"

#include <atomic>
#include <ctime>

#include "plugin/library/utc_time.h"

namespace OlvarenVesh::tone3000 {

namespace {
std::atomic<SecondsClock> gClock{nullptr};
}

std::int64_t nowSeconds() {
    if (const SecondsClock clock = gClock.load(std::memory_order_acquire)) return clock();
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string utcTimestamp() { return utcTimestampOf(nowSeconds()); }

void setClockForTesting(SecondsClock clock) { gClock.store(clock, std::memory_order_release); }

}  // namespace OlvarenVesh::tone3000
