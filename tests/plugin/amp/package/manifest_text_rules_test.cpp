/*
 * Tests the small text checks used on manifest fields, without parsing a manifest. A single table
 * feeds ids, reverse-DNS names, version numbers and model paths to their rules, mostly in pairs
 * just inside and just outside a limit. A separate test covers the short-text rule, which takes a
 * JSON value and a length limit.
 */
#include "plugin/amp/package/manifest_text_rules.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace OlvarenVesh::veshamp {
namespace {

TEST(ManifestTextRules, AcceptAndRefuseAtTheEdges) {
    using Rule = std::function<bool(std::string_view)>;
    struct Case {
        const char* rule;
        Rule test;
        std::string text;
        bool accepted;
    };
    // Wrapping the functions in one type lets a single table hold cases for all four rules.
    const Rule id = isIdToken, dns = isReverseDnsId, dotted = isDottedNumbers, model = isModelPath;
    // The long strings sit on the length limits. A model path of 7 + 244 + 4 = 255 characters
    // passes and 256 fails; a reverse-DNS id passes at 2 + 126 = 128 and fails at 129.
    const Case cases[] = {
        {"id", id, "clean_2", true},
        {"id", id, std::string(64, 'a'), true},
        {"id", id, std::string(65, 'a'), false},
        {"id", id, "", false},
        {"id", id, "Clean", false},
        {"id", id, "a-b", false},
        {"dns", dns, "com.example.amp-1_x", true},
        {"dns", dns, "a." + std::string(126, 'b'), true},
        {"dns", dns, "a." + std::string(127, 'b'), false},
        {"dns", dns, "example", false},
        {"dns", dns, ".com.example", false},
        {"dns", dns, "com.example.", false},
        {"dns", dns, "com..example", false},
        {"dns", dns, "com.Example", false},
        {"dotted", dotted, "1", true},
        {"dotted", dotted, "1.2.3.4", true},
        {"dotted", dotted, "1.2.3.4.5", false},
        {"dotted", dotted, std::string(32, '9'), true},
        {"dotted", dotted, std::string(33, '9'), false},
        {"dotted", dotted, "1..2", false},
        {"dotted", dotted, ".1", false},
        {"dotted", dotted, "1.", false},
        {"dotted", dotted, "1.a", false},
        {"dotted", dotted, "", false},
        {"model", model, "models/x.nam", true},
        {"model", model, "models/sub/x.nam", true},
        {"model", model, "models/.nam", false},
        {"model", model, "Models/x.nam", false},
        {"model", model, "models/x.NAM", false},
        {"model", model, "models/../x.nam", false},
        {"model", model, "models/a\\b.nam", false},
        {"model", model, "models/c:x.nam", false},
        {"model", model, "models/" + std::string(244, 'a') + ".nam", true},
        {"model", model, "models/" + std::string(245, 'a') + ".nam", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.test(c.text), c.accepted) << c.rule << " \"" << c.text << "\"";
}

// The limit is inclusive, so three characters pass with a limit of 3. A number or null must give
// false instead of an exception, because manifest values can have any JSON type.
TEST(ManifestTextRules, ShortTextIsANonEmptyStringWithinTheLimit) {
    EXPECT_TRUE(isShortText("Amp", 3));
    EXPECT_FALSE(isShortText("Amps", 3));
    EXPECT_FALSE(isShortText("", 3));
    EXPECT_FALSE(isShortText(42, 3));
    EXPECT_FALSE(isShortText(nullptr, 3));
}

}  // namespace
}  // namespace OlvarenVesh::veshamp
