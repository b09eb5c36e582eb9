/*
 * Runs decodeBase64 over a table of texts, once with an output string and once with a null output,
 * and expects the same verdict both ways.
 */
#include "plugin/tone3000/base64_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using OlvarenVesh::tone3000::decodeBase64;

TEST(DecodeBase64, ValidAndInvalidTexts) {
    struct Case {
        std::string text;
        bool valid;
        std::string bytes;
    };
    // Whitespace does not count toward the multiple of 4. The explicit length 4 keeps the leading
    // zero byte from ending the string.
    const std::vector<Case> cases = {
        {"", true, ""},
        {"QQ==", true, "A"},
        {"QkM=", true, "BC"},
        {"QUJD", true, "ABC"},
        {" Q U\tJ\r\nD ", true, "ABC"},
        {"+/+/", true, "\xfb\xff\xbf"},
        {"AAEC/w==", true, std::string("\x00\x01\x02\xff", 4)},
        {"QQ=A", false, ""},   // data after padding
        {"QQ", false, ""},     // not a multiple of 4
        {"Q!==", false, ""},   // foreign character
        {"Q===", false, ""},   // three padding characters
        {"QUJD-", false, ""},
        {"QUJDQ", false, ""},
    };
    for (const auto& c : cases) {
        // A valid text must replace the old content, even when it decodes to nothing.
        std::string out = "stale";
        EXPECT_EQ(decodeBase64(c.text, out), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
        EXPECT_EQ(decodeBase64(c.text, nullptr), c.valid) << c.text;
    }
}

}  // namespace
