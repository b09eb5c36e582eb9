#pragma once

#include <cstdint>
#include <string>

namespace OlvarenVesh::tone3000 {

// Whole seconds since 1970-01-01 UTC from the system clock, or from the
// clock a test set.
std::int64_t nowSeconds();
// nowSeconds as UTC "%Y-%m-%dT%H:%M:%SZ".
std::string utcTimestamp();

// For tests: a clock that replaces the system clock; null puts it back.
using SecondsClock = std::int64_t (*)();
void setClockForTesting(SecondsClock clock);

}  // namespace OlvarenVesh::tone3000
