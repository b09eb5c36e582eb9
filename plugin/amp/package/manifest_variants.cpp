/*
 * Decides which switches choose among a channel's variants and finds the variant for given switch
 * positions. Validation makes sure that all variants name the same in-scope switches in distinct
 * states, derives the selecting switches, and refuses variants those cannot tell apart. The lookup
 * compares only the switches in the resulting selectorMask, so validation must have succeeded
 * first with the same manifest.
 */
#include "plugin/amp/package/manifest_variants.h"

#include <algorithm>
#include <array>

namespace OlvarenVesh::veshamp {

namespace {

using Options = std::array<int, kMaxAmpSwitches>;

// Options {1, -1, 0, -1} with three switches give bits 0 and 2, so 5.
uint32_t namedSet(const ManifestVariant& v, size_t switchCount) {
    uint32_t set = 0;
    for (size_t j = 0; j < switchCount && j < v.options.size(); ++j)
        if (v.options[j] >= 0) set |= 1u << j;
    return set;
}

bool fail(std::string* message, const ManifestChannel& channel, const char* reason) {
    if (message) *message = "channel \"" + channel.id + "\": " + reason;
    return false;
}

bool hasVariantWith(const std::vector<ManifestVariant>& variants, const Options& wanted) {
    return std::any_of(variants.begin(), variants.end(),
                       [&](const ManifestVariant& w) { return w.options == wanted; });
}

// Switch j selects when every variant has a sibling for each option of j
// that differs from it in entry j alone.
bool isSelector(const std::vector<ManifestVariant>& variants, size_t j, int optionCount) {
    // With two switches of two options, all four combinations make both select. Without {1, 1}
    // neither does: {0, 1} lacks its sibling for switch 0 and {1, 0} lacks its sibling for switch
    // 1.
    for (const auto& v : variants) {
        for (int k = 0; k < optionCount; ++k) {
            Options wanted = v.options;
            wanted[j] = k;
            if (!hasVariantWith(variants, wanted)) return false;
        }
    }
    return true;
}

}  // namespace

bool validateChannelVariants(const AmpManifest& manifest, ManifestChannel& channel,
                             std::string* message) {
    // Cleared first and set only at the end, so a failed check leaves no selectors behind.
    channel.selectorMask = 0;
    const auto& variants = channel.variants;
    if (variants.empty()) return true;
    const size_t switchCount = std::min<size_t>(manifest.switches.size(), kMaxAmpSwitches);

    const uint32_t named = namedSet(variants.front(), switchCount);
    for (const auto& v : variants)
        if (namedSet(v, switchCount) != named)
            return fail(message, channel, "every variant must name the same switches");
    if (named & ~channel.scopeMask)
        return fail(message, channel, "a variant names a switch whose scope does not cover this channel");

    for (size_t a = 0; a < variants.size(); ++a)
        for (size_t b = a + 1; b < variants.size(); ++b)
            if (variants[a].options == variants[b].options)
                return fail(message, channel, "two variants have the same switch states");

    uint32_t selectors = 0;
    for (size_t j = 0; j < switchCount; ++j) {
        if (!(named & (1u << j))) continue;
        if (isSelector(variants, j, static_cast<int>(manifest.switches[j].options.size())))
            selectors |= 1u << j;
    }

    // A key keeps only the selecting entries. Variants {0, 0} and {1, 1} alone yield no selector,
    // so both keys are all -1 and the set is refused. A single variant always passes.
    std::vector<Options> keys;
    keys.reserve(variants.size());
    for (const auto& v : variants) {
        Options key = v.options;
        for (size_t j = 0; j < key.size(); ++j)
            if (!(selectors & (1u << j))) key[j] = -1;
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            return fail(message, channel,
                        "variants are ambiguous: a switch with missing combinations still tells them "
                        "apart (give every option of a switch a variant, or key the variants on fewer "
                        "switches)");
        keys.push_back(key);
    }

    channel.selectorMask = selectors;
    return true;
}

// After successful validation exactly one variant matches any positions, so -1 is left for a
// channel without variants. With no selectors the only variant matches everything.
int findVariantForSwitches(const AmpManifest& manifest, const ManifestChannel& channel,
                           const int* positions, int count) {
    const size_t switchCount = std::min<size_t>(manifest.switches.size(), kMaxAmpSwitches);
    for (size_t i = 0; i < channel.variants.size(); ++i) {
        const auto& v = channel.variants[i];
        bool match = true;
        for (size_t j = 0; j < switchCount && match; ++j) {
            if (!(channel.selectorMask & (1u << j))) continue;
            const int optionCount = static_cast<int>(manifest.switches[j].options.size());
            // A null array or a switch beyond count reads as option 0; position 7 on a
            // three-option switch is clamped to 2.
            int wanted = (positions && static_cast<int>(j) < count) ? positions[j] : 0;
            wanted = std::clamp(wanted, 0, std::max(optionCount - 1, 0));
            match = v.options[j] == wanted;
        }
        if (match) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace OlvarenVesh::veshamp
