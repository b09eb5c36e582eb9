#pragma once

#include <string>
#include <string_view>

namespace OlvarenVesh {

class OlvarenVeshController;

// The compact JSON answer of the page's query function of that name (exact,
// case-sensitive); empty for a name that is not one.
std::string queryJson(std::string_view fn, const OlvarenVeshController& controller);

}  // namespace OlvarenVesh
