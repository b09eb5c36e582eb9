/*
 * Reads single values out of the page's JSON argument array. Every reader takes its element
 * through one lookup that yields null for a missing position, then checks the type before
 * converting, so the JSON library's type errors are not reached.
 */
#include "plugin/bindings/binding_args.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace OlvarenVesh {

namespace {

const nlohmann::json* element(const nlohmann::json& args, std::size_t position) {
    if (!args.is_array() || position >= args.size()) return nullptr;
    return &args[position];
}

}  // namespace

bool argBool(const nlohmann::json& args, std::size_t position, bool fallback) {
    const nlohmann::json* v = element(args, position);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

float argNumber(const nlohmann::json& args, std::size_t position) {
    const nlohmann::json* v = element(args, position);
    return v && v->is_number() ? v->get<float>() : 0.0f;
}

int argInt(const nlohmann::json& args, std::size_t position, int fallback) {
    const nlohmann::json* v = element(args, position);
    if (!v || !v->is_number()) return fallback;
    // Asked first because is_number_integer() also holds for unsigned values, and reading one
    // above the int64 range as signed would change it.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(INT_MAX) ? static_cast<int>(u) : fallback;
    }
    if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        return i >= INT_MIN && i <= INT_MAX ? static_cast<int>(i) : fallback;
    }
    // Truncating before the range check lets 2147483647.5 through as 2147483647; a NaN fails both
    // comparisons and gives the fallback.
    const double d = std::trunc(v->get<double>());
    return d >= static_cast<double>(INT_MIN) && d <= static_cast<double>(INT_MAX) ? static_cast<int>(d) : fallback;
}

bool argLibraryKind(const nlohmann::json& args, std::size_t position, LibraryKind& kind) {
    const nlohmann::json* v = element(args, position);
    // kind is left alone when the element is missing or not a string.
    return v && v->is_string() && parseLibraryKind(v->get_ref<const std::string&>(), kind);
}

std::string bindingArgString(const nlohmann::json& args, std::size_t position) {
    const nlohmann::json* v = element(args, position);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace OlvarenVesh
