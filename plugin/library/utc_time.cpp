#include "plugin/library/utc_time.h"

#include <ctime>

namespace OlvarenVesh {

std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32];
    if (!::gmtime_r(&now, &utc) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        return "1970-01-01T00:00:00Z";
    return text;
}

std::string isoUtcNow() { return utcTimestamp(); }

}  // namespace OlvarenVesh
