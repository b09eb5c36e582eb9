#pragma once

#include <cstdint>
#include <string>

namespace OlvarenVesh::tone3000 {

// The wall clock the queue's idle and age rules and its log stamps read, as
// an interface so a queue can be given another one.
class QueueClock {
public:
    virtual ~QueueClock() = default;
    // Whole seconds since 1970-01-01 UTC.
    virtual std::int64_t nowSeconds() const = 0;
};

// The system clock.
const QueueClock& systemQueueClock();

// The clock's now as UTC "%Y-%m-%dT%H:%M:%SZ".
std::string utcTimestamp(const QueueClock& clock);

}  // namespace OlvarenVesh::tone3000
