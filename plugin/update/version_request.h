#pragma once

#include <string>

#include "platform/http_get.h"
#include "plugin/update/update_types.h"

namespace OlvarenVesh::Update {

inline constexpr const char* kProductId = "olvarenvesh";
inline constexpr const char* kUserAgent = "OlvarenUpdateCheck/1.0";
inline constexpr std::size_t kReplyCap = 65536;

// GET "/api/version?product=<id>" from the build's update host; blocks for
// the whole exchange (up to about 5 s per phase), so never call it on the UI
// thread. An id with a byte outside a-z and 0-9, or a build without an
// update host, gives the default reply at once.
HttpReply httpGetVersion(const std::string& productId);

// The same request to `host`, trusting and dialling as `peer` says (by
// default the system's trust store and the host's own addresses).
HttpReply httpGetVersion(const std::string& productId, const std::string& host,
                         const vesh::platform::HttpsPeer& peer = {});

}  // namespace OlvarenVesh::Update
