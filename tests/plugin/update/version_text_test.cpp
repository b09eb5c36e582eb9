/*
 * Checks, as tables of text and expected value, how version texts are judged, split and compared.
 * Validity is strict, while splitting accepts any text. The comparison uses both, being strict
 * about the candidate and lenient about the base.
 */
#include "plugin/update/version_text.h"

#include <gtest/gtest.h>

namespace {

using namespace OlvarenVesh::Update;

TEST(VersionText, ValidVersionLimits) {
    struct Case {
        std::string text;
        bool valid;
    };
    // Allowed are one to eight parts of one to nine digits each, and 40 bytes in total.
    const Case cases[] = {
        {"1", true},
        {"1.0.0.0", true},
        {"1.2.3.4.5.6.7.8", true},
        {"1.2.3.4.5.6.7.8.9", false},
        {"123456789.1", true},
        {"1234567890.1", false},
        {"111111111.222222222.333333333.44444444.5", true},   // 40 bytes
        {"111111111.222222222.333333333.444444444.5", false},  // 41 bytes
        {"", false},
        {".1", false},
        {"1.", false},
        {"1..2", false},
        {"1a", false},
        {"1.0 ", false},
        {"-1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidVersion(c.text), c.valid) << '"' << c.text << '"';
}

TEST(VersionText, PartsOfAnyText) {
    struct Case {
        std::string text;
        std::vector<std::int32_t> parts;
    };
    // Dots separate parts, other characters are skipped and an empty part is 0, so "2-beta3" reads
    // as 23. Larger numbers stop at 999999999 instead of overflowing.
    const Case cases[] = {
        {"", {}},
        {"abc", {}},
        {"5.", {5, 0}},
        {".5", {0, 5}},
        {".", {0, 0}},
        {"v1.2-beta3", {1, 23}},
        {"01.002", {1, 2}},
        {"999999999", {999999999}},
        {"1.1000000000", {1, 999999999}},
        {"99999999999999999999", {999999999}},
        {"0000000000007", {7}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseVersionParts(c.text), c.parts) << '"' << c.text << '"';
}

TEST(VersionText, NewerCompare) {
    struct Case {
        const char* candidate;
        const char* base;
        bool newer;
    };
    // Missing parts count as 0, so 1.0 equals 1.0.0.0. Parts compare as numbers, which puts 1.10
    // above 1.9. An invalid candidate is never newer.
    const Case cases[] = {
        {"1.0.0.1", "1.0.0.0", true},
        {"1.0", "1.0.0.0", false},
        {"1.0.0.0", "1.0", false},
        {"01.0.0.1", "1.0.0.0", true},
        {"1.0.0.0", "1.0.0.0", false},
        {"2", "1.9.9.9", true},
        {"1.9.9.9", "2", false},
        {"1.10", "1.9", true},
        {"1.999999999", "1.1000000000", false},
        {"1.0.0.1a", "1.0.0.0", false},
        {"", "1.0.0.0", false},
        {"1..9", "1.0.0.0", false},
        {"1.0.0.1", "garbage", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNewerVersion(c.candidate, c.base), c.newer) << c.candidate << " over " << c.base;
}

}  // namespace
