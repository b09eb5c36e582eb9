#pragma once

#include <string>
#include <string_view>

namespace OlvarenVesh {

class EditorServices;

// The compact JSON answer of a VeshQuery request of that name (exact,
// case-sensitive): "getAmps", "getAmpChannels", "getCabSources",
// "getChain", "libInfo", "ampCatalog", and "getAmpStatus"; empty for any
// other name. Invalid UTF-8 in any text becomes U+FFFD.
std::string queryJson(std::string_view fn, EditorServices& services);

}  // namespace OlvarenVesh
