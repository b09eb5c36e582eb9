/*
 * Formats clock seconds as fixed-width UTC text.
 */
#include "plugin/library/utc_time.h"

#include <ctime>

namespace OlvarenVesh {

std::string utcTimestampOf(std::int64_t seconds) {
    const auto when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[32];
    // A time whose year does not fit in std::tm makes gmtime_r fail, and the epoch text stands in.
    if (!::gmtime_r(&when, &utc) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        return "1970-01-01T00:00:00Z";
    return text;
}

std::string utcTimestamp() { return utcTimestampOf(static_cast<std::int64_t>(std::time(nullptr))); }

std::string isoUtcNow() { return utcTimestamp(); }

}  // namespace OlvarenVesh
