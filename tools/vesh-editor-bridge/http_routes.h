#pragma once

#include <string>

namespace httplib {
class Server;
}

namespace vesh::bridge {

class BridgeHost;

// The bridge's HTTP face, for one browser on this machine. Every path starts
// with /<token>/; anything else is refused with 403. Below the token:
// the Resources folder the kit names (HTML gets the kit script first),
// __bridge/ (kit script, calls, the script stream) and __test/ (dialog
// answers, posted keys, host-side parameters, edit calls, view state).
void addRoutes(httplib::Server& server, BridgeHost& host, const std::string& token);

// 32 hex digits from the system's random source.
std::string freshToken();

}  // namespace vesh::bridge
