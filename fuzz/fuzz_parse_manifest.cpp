// Feeds arbitrary text to the manifest parser and checks, for every manifest
// it accepts, that each switch setting finds a variant of every channel.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugin/amp/package/manifest_parser.h"
#include "plugin/amp/package/manifest_variants.h"

using namespace OlvarenVesh::veshamp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AmpManifest manifest;
    std::string message;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!parseManifestText(text, manifest, &message)) {
        if (message.empty()) __builtin_trap();
        return 0;
    }
    const int switchCount = static_cast<int>(manifest.switches.size());
    for (const auto& channel : manifest.channels) {
        int positions[kMaxAmpSwitches] = {0, 0, 0, 0};
        // Count through every combination of options, switch 0 fastest.
        for (;;) {
            if (findVariantForSwitches(manifest, channel, positions, kMaxAmpSwitches) < 0) __builtin_trap();
            int j = 0;
            while (j < switchCount && ++positions[j] == static_cast<int>(manifest.switches[j].options.size()))
                positions[j++] = 0;
            if (j == switchCount) break;
        }
    }
    return 0;
}
