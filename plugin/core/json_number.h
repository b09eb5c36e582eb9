#pragma once

#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

namespace OlvarenVesh {

// The member's value when `object` is an object holding a finite JSON number
// (integer, unsigned or floating) under `key`; otherwise `fallback`.
inline double jsonNumberOr(const nlohmann::json& object, std::string_view key, double fallback) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    const double value = it->get<double>();
    return std::isfinite(value) ? value : fallback;
}

}  // namespace OlvarenVesh
