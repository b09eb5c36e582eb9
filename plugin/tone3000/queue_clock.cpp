/*
 * Supplies the process-wide clock that reads the system's time, and turns any clock's current
 * second into UTC text, so that callers handed another clock get stamps from that one.
 */
#include "plugin/tone3000/queue_clock.h"

#include <ctime>

#include "plugin/library/utc_time.h"

namespace OlvarenVesh::tone3000 {

namespace {

class SystemQueueClock final : public QueueClock {
public:
    std::int64_t nowSeconds() const override { return static_cast<std::int64_t>(std::time(nullptr)); }
};

}  // namespace

const QueueClock& systemQueueClock() {
    static const SystemQueueClock clock;
    return clock;
}

std::string utcTimestamp(const QueueClock& clock) { return utcTimestampOf(clock.nowSeconds()); }

}  // namespace OlvarenVesh::tone3000
