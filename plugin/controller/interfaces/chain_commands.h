#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// The capture chain's commands ("state", "load", "order", …) and answers.
class ChainCommands {
public:
    virtual nlohmann::json veshChain(const std::string& fn, const nlohmann::json& args) = 0;

protected:
    ~ChainCommands() = default;
};

}  // namespace OlvarenVesh
