#pragma once

#include <string>

namespace vesh::platform {

// Hands an existing folder (an absolute path) or an http/https address with
// a host to `xdg-open`, as its one argument, and does not wait for it.
// True when the program started. Any other text is refused with a message
// and nothing is started.
bool openUri(const std::string& target, std::string& message);

}  // namespace vesh::platform
