#include "sdk/nam/json_depth.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/deep_json.h"

namespace {

using vesh::test::kOverflowDepth;
using vesh::test::nestedArrays;
using vesh::test::nestedObjects;

TEST(JsonDepth, RefusesDeeperDocumentsWhileParsing) {
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
        bool tooDeep;
    };
    const Case cases[] = {
        {"arrays at the limit", nestedArrays(nam::kMaxJsonDepth), true, false},
        {"objects at the limit", nestedObjects(nam::kMaxJsonDepth), true, false},
        {"arrays one deeper", nestedArrays(nam::kMaxJsonDepth + 1), false, true},
        {"objects one deeper", nestedObjects(nam::kMaxJsonDepth + 1), false, true},
        {"arrays 100,000 deep", nestedArrays(kOverflowDepth), false, true},
        {"objects 100,000 deep", nestedObjects(kOverflowDepth), false, true},
        {"deep inside a wide document", R"({"w": [1, 2, 3], "d": )" + nestedArrays(kOverflowDepth) + "}", false, true},
        // Unclosed: the limit speaks before the text runs out.
        {"deep and unterminated", std::string(static_cast<std::size_t>(kOverflowDepth), '['), false, true},
        {"syntax error", R"({"a": )", false, false},
        {"comment", R"(/* c */ {"a": 1})", false, false},
        {"number beyond a double", "1e999", false, false},
        {"scalar", "42", true, false},
    };
    for (const Case& c : cases) {
        nlohmann::json out = nlohmann::json::array();
        std::string error;
        bool tooDeep = !c.tooDeep;
        EXPECT_EQ(nam::parseJsonDepthLimited(c.text, out, error, &tooDeep), c.accepted) << c.what;
        EXPECT_EQ(tooDeep, c.tooDeep) << c.what;
        if (c.accepted) {
            EXPECT_FALSE(out.is_discarded()) << c.what;
            EXPECT_TRUE(error.empty()) << c.what;
        } else {
            EXPECT_TRUE(out.is_discarded()) << c.what;
            EXPECT_FALSE(error.empty()) << c.what;
        }
        if (c.tooDeep) {
            EXPECT_EQ(error, nam::kJsonTooDeepMessage) << c.what;
        }
    }
}

TEST(JsonDepth, AnAcceptedDocumentIsTheFullValue) {
    nlohmann::json out;
    std::string error;
    const std::string text = R"({"a": [1, {"b": null}], "c": "d"})";
    ASSERT_TRUE(nam::parseJsonDepthLimited(text, out, error));
    EXPECT_EQ(out, nlohmann::json::parse(text));
}

}  // namespace
