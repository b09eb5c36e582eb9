#pragma once

#include <string>
#include <string_view>

namespace OlvarenVesh {

// An address as the source record keeps it: at most 4096 bytes read, no
// fragment, no user name or password, no query parameter that may carry a
// credential or a signature; any "data:" address is just "data:".
std::string cleanSourceUrl(std::string_view address);

// Whether a query parameter's key (percent-decoded, '+' as blank, ASCII
// case ignored) names a credential, a signature or a one-time value.
bool isSensitiveQueryKey(std::string_view key);

}  // namespace OlvarenVesh
