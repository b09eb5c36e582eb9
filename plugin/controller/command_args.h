#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// Element i of a dispatcher's argument array: the text when it is a string,
// else empty; the number converted to int when it is one, else 0.
std::string stringArg(const nlohmann::json& args, std::size_t i);
int intArg(const nlohmann::json& args, std::size_t i);

}  // namespace OlvarenVesh
