/*
 * Reads single elements out of a JSON argument array without throwing on a wrong shape, index or
 * type: the caller gets an empty string or 0 instead. Numbers too large for int saturate rather
 * than wrap.
 */
#include "plugin/controller/command_args.h"

#include <cmath>
#include <limits>

namespace OlvarenVesh {

std::string stringArg(const nlohmann::json& args, std::size_t i) {
    if (!args.is_array() || i >= args.size() || !args[i].is_string()) return {};
    return args[i].get<std::string>();
}

int intArg(const nlohmann::json& args, std::size_t i) {
    if (!args.is_array() || i >= args.size()) return 0;
    const nlohmann::json& value = args[i];
    // The library's integer test is also true for unsigned values, so they are excluded here and
    // compared in their own type below; 3000000000 becomes 2147483647 on either path.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto n = value.get<std::int64_t>();
        return n < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
               : n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                     : static_cast<int>(n);
    }
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return n > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                               : static_cast<int>(n);
    }
    if (value.is_number_float()) {
        // A cast of a value outside int is undefined: such numbers saturate.
        const double d = value.get<double>();
        if (std::isnan(d)) return 0;
        if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
        if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
        // The bounds checks above make this cast defined; it truncates toward zero, so -2.7 gives
        // -2.
        return static_cast<int>(d);
    }
    return 0;
}

}  // namespace OlvarenVesh
