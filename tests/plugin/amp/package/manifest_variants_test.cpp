/*
 * Tests how a channel's variants are checked and how switch positions then pick one of them. Small
 * records are built by hand, without JSON. Validation decides which switches really choose between
 * variants and stores them in the channel's selectorMask, and the lookup compares positions on
 * those switches only. Validation therefore has to run before a lookup, unless a test sets the
 * mask itself.
 */
#include "plugin/amp/package/manifest_variants.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace OlvarenVesh::veshamp {
namespace {

ManifestSwitch makeSwitch(const std::string& id, int optionCount) {
    ManifestSwitch sw;
    sw.id = id;
    sw.label = id;
    for (int k = 0; k < optionCount; ++k) sw.options.push_back({id + std::to_string(k), "o"});
    return sw;
}

// Switches A and B with two options each, C with three; all amp-wide.
AmpManifest threeSwitches() {
    AmpManifest m;
    // The order fixes the numbering used below: a is switch 0 and bit 0, b is 1 and c is 2.
    m.switches = {makeSwitch("a", 2), makeSwitch("b", 2), makeSwitch("c", 3)};
    return m;
}

// Each inner array is one variant: the place is the switch index, the value is the option index,
// and -1 means not named. The default scope 0xf covers all four possible switches.
ManifestChannel channelOf(const std::vector<std::array<int, 4>>& options, uint32_t scope = 0xf) {
    ManifestChannel ch;
    ch.id = "ch";
    ch.scopeMask = scope;
    for (const auto& o : options) {
        ManifestVariant v;
        v.options = o;
        v.hqModel = "models/x.nam";
        ch.variants.push_back(v);
    }
    return ch;
}

constexpr const char* kAmbiguous =
    "channel \"ch\": variants are ambiguous: a switch with missing combinations still tells them apart "
    "(give every option of a switch a variant, or key the variants on fewer switches)";

// Switches that change between variants must appear in every combination. The diagonal case
// changes both A and B but has 2 of the 2 x 2 = 4 combinations, so it is ambiguous. A switch that
// stays constant is left out of the mask.
TEST(ManifestVariants, SelectorRuleDecidesWhichSwitchesChoose) {
    struct Case {
        const char* name;
        std::vector<std::array<int, 4>> variants;
        uint32_t scope;
        bool valid;
        uint32_t selectors;
        std::string message;
    };
    const Case cases[] = {
        {"every combination of A and B", {{0, 0, -1, -1}, {1, 0, -1, -1}, {0, 1, -1, -1}, {1, 1, -1, -1}}, 0xf, true, 0b011, ""},
        {"B named but constant", {{0, 0, -1, -1}, {1, 0, -1, -1}}, 0xf, true, 0b001, ""},
        {"diagonal only", {{0, 0, -1, -1}, {1, 1, -1, -1}}, 0xf, false, 0, kAmbiguous},
        {"one combination missing", {{0, 0, -1, -1}, {1, 0, -1, -1}, {0, 1, -1, -1}}, 0xf, false, 0, kAmbiguous},
        {"three-way switch C", {{-1, -1, 0, -1}, {-1, -1, 1, -1}, {-1, -1, 2, -1}}, 0xf, true, 0b100, ""},
        {"C missing an option", {{-1, -1, 0, -1}, {-1, -1, 2, -1}}, 0xf, false, 0, kAmbiguous},
        {"one variant, no switch", {{-1, -1, -1, -1}}, 0xf, true, 0, ""},
        {"two variants, no switch", {{-1, -1, -1, -1}, {-1, -1, -1, -1}}, 0xf, false, 0,
         "channel \"ch\": two variants have the same switch states"},
        {"different named sets", {{0, -1, -1, -1}, {1, 0, -1, -1}}, 0xf, false, 0,
         "channel \"ch\": every variant must name the same switches"},
        {"switch outside scope", {{0, -1, -1, -1}, {1, -1, -1, -1}}, 0b110, false, 0,
         "channel \"ch\": a variant names a switch whose scope does not cover this channel"},
    };
    const AmpManifest m = threeSwitches();
    for (const auto& c : cases) {
        ManifestChannel ch = channelOf(c.variants, c.scope);
        std::string message;
        EXPECT_EQ(validateChannelVariants(m, ch, &message), c.valid) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        // The mask is compared only for valid channels; the 0 in the refused cases is a filler.
        if (c.valid) {
            EXPECT_EQ(ch.selectorMask, c.selectors) << c.name;
        }
    }
}

TEST(ManifestVariants, FindsTheVariantOnSelectorSwitchesWithClampedPositions) {
    const AmpManifest m = threeSwitches();
    // A selects; B is named but never changes, so its position is ignored.
    ManifestChannel ch = channelOf({{0, 1, -1, -1}, {1, 1, -1, -1}});
    // This call fills selectorMask, which the lookups below depend on.
    ASSERT_TRUE(validateChannelVariants(m, ch, nullptr));
    ASSERT_EQ(ch.selectorMask, 0b001u);

    struct Case {
        std::vector<int> positions;
        int expected;
    };
    // Position 7 is clamped to A's last option, 1, and -3 to option 0. Surplus positions are
    // ignored, and a missing one counts as 0, so an empty list finds variant 0.
    const Case cases[] = {
        {{0, 0}, 0}, {{1, 0}, 1}, {{7, 0}, 1}, {{-3, 1}, 0}, {{1, 1, 2, 3}, 1}, {{}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findVariantForSwitches(m, ch, c.positions.data(), static_cast<int>(c.positions.size())), c.expected)
            << "positions " << testing::PrintToString(c.positions);
}

TEST(ManifestVariants, NoVariantMatchesGivesMinusOne) {
    const AmpManifest m = threeSwitches();
    ManifestChannel empty;
    const int positions[] = {0, 0, 0, 0};
    EXPECT_EQ(findVariantForSwitches(m, empty, positions, 4), -1);

    // A hand-made record whose only variant sits on option 1 of a selector.
    ManifestChannel ch = channelOf({{1, -1, -1, -1}});
    // Set by hand because validation would not mark a switch that a lone variant holds constant.
    // Position 0 then differs from the variant's option 1, and nothing matches.
    ch.selectorMask = 0b001;
    EXPECT_EQ(findVariantForSwitches(m, ch, positions, 4), -1);
}

}  // namespace
}  // namespace OlvarenVesh::veshamp
