// The page argument readers and the text helpers of the page functions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "plugin/bindings/binding_args.h"
#include "plugin/editor/binding_text.h"

using nlohmann::json;
using namespace OlvarenVesh;

// A value that is missing, not a number or out of range gives the caller's fallback. Fractions are
// cut toward zero before the range is judged, so 2147483647.9 still fits while 2147483648.0 does
// not.
TEST(BindingArgs, IntReaderTakesNumbersOnlyAndKeepsInsideTheIntRange) {
    struct Case {
        json args;
        int fallback;
        int expected;
    };
    // The fallbacks are chosen to differ from what a plain narrowing would give: 4294967296 would
    // wrap to 0, so its fallback is -1. The lowest int is written as -2147483647 - 1 because
    // 2147483648 is no int literal. An object with the key "0" is not an argument list, and
    // neither is a bare number.
    const Case cases[] = {
        {json::array(), 0, 0},                       // no argument: IR slot default
        {json::array(), -1, -1},                     // index default
        {json::array({"5"}), 0, 0},                  // digits as text count as missing
        {json::array({"5"}), -1, -1},
        {json::array({5}), -1, 5},
        {json::array({1.9}), -1, 1},
        {json::array({-0.5}), -1, 0},
        {json::array({-2.7}), 0, -2},
        {json::array({1e300}), 0, 0},
        {json::array({true}), -1, -1},
        {json::array({nullptr}), -1, -1},
        {json::array({2147483647}), 0, 2147483647},
        {json::array({-2147483648LL}), 0, -2147483647 - 1},
        {json::array({2147483648LL}), 0, 0},
        {json::array({4294967296ULL}), -1, -1},
        {json::array({18446744073709551615ULL}), -1, -1},
        {json::array({2147483647.9}), 0, 2147483647},
        {json::array({-2147483648.9}), 0, -2147483647 - 1},
        {json::array({2147483648.0}), 0, 0},
        {json::object({{"0", 3}}), -1, -1},
        {json(4), -1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(argInt(c.args, 0, c.fallback), c.expected) << c.args.dump();

    // 1e400 and infinity cannot come as JSON text (the parser refuses 1e400);
    // a value built in the plug-in can still hold them.
    json huge = json::array({std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()});
    // Converting infinity or NaN to int is undefined in C++, so these must reach the fallback
    // before any cast.
    for (std::size_t i = 0; i < huge.size(); ++i) EXPECT_EQ(argInt(huge, i, -1), -1) << i;
    EXPECT_EQ(argInt(json::array({1, 2}), 2, 9), 9);     // past the end
}

// None of the readers converts between types: a wrong type counts as missing. argBool then returns
// the caller's fallback, argNumber 0 and bindingArgString an empty string.
TEST(BindingArgs, BoolNumberAndStringReaders) {
    const json args = json::array({true, 0.25, "text", 3, nullptr, -1e300, 7u});
    EXPECT_TRUE(argBool(args, 0, false));
    EXPECT_FALSE(argBool(args, 3, false));  // a number is not a boolean
    EXPECT_TRUE(argBool(args, 9, true));
    EXPECT_FLOAT_EQ(argNumber(args, 1), 0.25f);
    EXPECT_FLOAT_EQ(argNumber(args, 3), 3.0f);
    // Signed, unsigned and floating JSON numbers are all accepted as numbers.
    EXPECT_FLOAT_EQ(argNumber(args, 6), 7.0f);
    EXPECT_FLOAT_EQ(argNumber(args, 2), 0.0f);
    EXPECT_FLOAT_EQ(argNumber(args, 0), 0.0f);
    // An argument list that is not an array is treated like an empty one, even if its value has
    // the wanted type.
    EXPECT_FLOAT_EQ(argNumber(json("1"), 0), 0.0f);
    EXPECT_EQ(bindingArgString(args, 2), "text");
    EXPECT_EQ(bindingArgString(args, 3), "");
    EXPECT_EQ(bindingArgString(args, 4), "");
    EXPECT_EQ(bindingArgString(json("text"), 0), "");
}

// Singular and plural are both taken, but case matters. A number is refused even though the kinds
// themselves are compared as numbers here.
TEST(BindingArgs, LibraryKindReaderTakesTheKindWordsExactly) {
    struct Case {
        json arg;
        bool ok;
        LibraryKind kind;
    };
    const Case cases[] = {
        {"captures", true, kLibraryCaptures}, {"capture", true, kLibraryCaptures}, {"irs", true, kLibraryIrs},
        {"ir", true, kLibraryIrs},            {"Captures", false, -1},             {"IR", false, -1},
        {"", false, -1},                      {0, false, -1},                      {nullptr, false, -1},
    };
    for (const Case& c : cases) {
        // Starts at a value that is neither kind, so a refused word that set one would be noticed.
        LibraryKind kind = -1;
        EXPECT_EQ(argLibraryKind(json::array({c.arg}), 0, kind), c.ok) << c.arg.dump();
        EXPECT_EQ(kind, c.kind) << c.arg.dump();
    }
    // A missing argument is refused too; there is no default kind.
    LibraryKind kind = -1;
    EXPECT_FALSE(argLibraryKind(json::array(), 0, kind));
}

// The name is what follows the last slash, so a path that ends in a slash has an empty name. Bytes
// outside ASCII pass through unchanged.
TEST(BindingText, FileNameOfAPath) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"", ""},
        {"/home/u/IRs/Room \xC3\xA4.wav", "Room \xC3\xA4.wav"},
        {"plain.nam", "plain.nam"},
        {"/home/u/IRs/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;
}

// A surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and reading goes on with the
// very next unit, so the "x" after a lone high half is kept.
TEST(BindingText, Utf16ToUtf8ReplacesUnpairedSurrogates) {
    struct Case {
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u00e4\u20ac", "\xC3\xA4\xE2\x82\xAC"},
        {u"\U0001F3B8", "\xF0\x9F\x8E\xB8"},
        {std::u16string(1, char16_t(0xD83C)) + u"x", "\xEF\xBF\xBDx"},        // lone high
        {u"x" + std::u16string(1, char16_t(0xDF38)), "x\xEF\xBF\xBD"},        // lone low
        {std::u16string{char16_t(0xDF38), char16_t(0xD83C)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // swapped pair
        {std::u16string(1, char16_t(0xD83C)), "\xEF\xBF\xBD"},               // high at the end
    };
    for (const Case& c : cases) EXPECT_EQ(utf16ToUtf8(c.text.c_str()), c.expected);
    // A null pointer counts as empty text.
    EXPECT_EQ(utf16ToUtf8(nullptr), "");
}
