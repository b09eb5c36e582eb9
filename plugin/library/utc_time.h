#pragma once

#include <cstdint>
#include <string>

namespace OlvarenVesh {

// The system clock in whole seconds, as UTC "%Y-%m-%dT%H:%M:%SZ"
// (for example "2025-03-01T18:04:05Z").
std::string utcTimestamp();
// The same text under the name the download rules use.
std::string isoUtcNow();
// Seconds since 1970-01-01 UTC in the same form.
std::string utcTimestampOf(std::int64_t seconds);

}  // namespace OlvarenVesh
