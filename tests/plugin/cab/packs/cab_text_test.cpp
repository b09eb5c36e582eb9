/*
 * Checks the small text helpers for names and numbers: changing case, finding a name in a list
 * with or without regard to case, and reading the number a text starts with.
 */
#include "plugin/cab/packs/cab_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace vesh::dsp;

TEST(CabText, CaseHelpers) {
    const std::vector<std::string> list = {"Cap", "cap", "Edge"};
    EXPECT_EQ(upperCased("mk7-b\xC3\xA9"), "MK7-B\xC3\xA9");  // bytes above 127 stay
    EXPECT_EQ(lowerCased("MK7"), "mk7");
    EXPECT_TRUE(equalsIgnoringCase("User IR", "uSER ir"));
    EXPECT_FALSE(equalsIgnoringCase("User IR", "User IR "));
    // Cap and cap are equal when case is ignored, so the first one wins; the exact search can
    // still reach the second.
    EXPECT_EQ(indexIgnoringCase(list, "CAP"), 0);
    EXPECT_EQ(indexOfExact(list, "cap"), 1);
    EXPECT_EQ(indexOfExact(list, "CAP"), -1);
    EXPECT_EQ(indexIgnoringCase(list, "none"), -1);
    // The inverted sense: true when no element matches.
    EXPECT_FALSE(findNameIgnoringCase(list, "EDGE"));
    EXPECT_TRUE(findNameIgnoringCase(list, "Cone"));
    EXPECT_TRUE(findNameIgnoringCase({}, "Cone"));
}

TEST(CabText, LeadingNumbers) {
    struct Case {
        std::string text;
        bool ok;
        double value;
    };
    // Reading stops where the number ends, so 1.2.3 gives 1.2. A dot needs a digit beside it, and
    // 400 nines exceed the range of a double and are refused.
    const std::vector<Case> cases = {
        {"1", true, 1}, {"1.0", true, 1}, {"1.2.3", true, 1.2}, {".5", true, 0.5}, {"2.", true, 2},
        {"...", false, 0}, {".", false, 0}, {"", false, 0}, {std::string(400, '9'), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -1;
        EXPECT_EQ(readLeadingNumber(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
