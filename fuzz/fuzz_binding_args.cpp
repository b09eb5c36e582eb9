// The arguments the editor page sends with a call: any JSON text, read by
// each argument reader at the first positions. A reader never throws and
// gives its default for what it cannot use; a whole number it accepts is the
// JSON value truncated toward zero.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_scratch.h"
#include "plugin/bindings/binding_args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = vesh::fuzz::textOf(data, size);
    const nlohmann::json args = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (args.is_discarded()) return 0;
    for (std::size_t position = 0; position < 5; ++position) {
        (void)OlvarenVesh::argBool(args, position, true);
        (void)OlvarenVesh::argNumber(args, position);
        (void)OlvarenVesh::bindingArgString(args, position);
        OlvarenVesh::LibraryKind kind = OlvarenVesh::kLibraryCaptures;
        (void)OlvarenVesh::argLibraryKind(args, position, kind);
        const int value = OlvarenVesh::argInt(args, position, -7);
        if (args.is_array() && position < args.size() && args[position].is_number() && value != -7) {
            const double expected = std::trunc(args[position].get<double>());
            if (static_cast<double>(value) != expected) {
                std::fprintf(stderr, "argInt gave %d for %s\n", value, args[position].dump().c_str());
                std::abort();
            }
        }
    }
    return 0;
}
