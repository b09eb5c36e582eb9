#pragma once

#include <cstdint>
#include <string>

namespace OlvarenVesh::Update {

// Where the update service is reached; built afresh for every request.
struct Endpoint {
    std::string host;  // UTF-8 DNS name, fixed by the build
    std::uint16_t port = 443;
    bool secure = true;
};

// The outcome of one request. `ok` only when a response arrived, its status
// was read and the body stayed within the cap; `statusCode` is 0 otherwise.
struct HttpReply {
    bool ok = false;
    std::uint32_t statusCode = 0;
    std::string body;
};

// The checked content of a reply.
struct VersionInfo {
    std::string version;
    std::string url;
    std::string notes;
};

constexpr std::int32_t kCheckNothingKnown = 0;
constexpr std::int32_t kCheckRelease = 1;
constexpr std::int32_t kCheckNoRelease = 2;
constexpr std::int32_t kCheckFailed = 3;

// One update check as the checker keeps and stores it. The strings are
// filled only for a release (`url` may still be empty).
struct CheckResult {
    std::int32_t kind = kCheckNothingKnown;
    std::int64_t checked_at = 0;  // Unix seconds when the check ended
    std::string version;
    std::string url;
    std::string notes;
};

}  // namespace OlvarenVesh::Update
