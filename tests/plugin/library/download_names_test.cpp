/*
 * Checks the helpers that turn names from outside, out of HTTP headers and zip entries, into names
 * fit for the file system. Each test is a table of inputs with exact results, run through plain
 * functions that need no files or fixture. The tables lean on edges: malformed encodings, lengths
 * just at and past a limit, and names that trimming leaves empty.
 */
#include "plugin/library/download_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace OlvarenVesh;

// The encoded filename* wins over filename wherever it stands, but a malformed or blank one falls
// back to filename. Backslash escapes in quotes are undone before the folders are cut off, so an
// escaped C:\\dir\\x.nam gives x.nam. The parameter name must match as a whole, which rules out
// myfilename.
TEST(DownloadNames, ContentDisposition) {
    struct Case {
        const char* header;
        std::string name;
    };
    const Case cases[] = {
        {"attachment; filename=\"plain.nam\"; filename*=UTF-8''Caf%C3%A9.nam", "Caf\xC3\xA9.nam"},
        {"attachment; filename*=UTF-8''first.zip; filename=\"second.zip\"", "first.zip"},
        {"attachment; FILENAME*=iso-8859-1'en'%E9t%E9.wav", "\xC3\xA9t\xC3\xA9.wav"},
        {"attachment; filename*=\"UTF-8''quoted%20name.nam\"", "quoted name.nam"},
        {"attachment; filename*=UTF-8name.nam; filename=fallback.nam", "fallback.nam"},  // no two quotes
        {"attachment; filename*=UTF-8''%20%09; filename=blank.nam", "blank.nam"},        // decodes to blanks
        {"attachment; filename=\"say \\\"hi\\\".nam\"", "say \"hi\".nam"},
        {"attachment; filename=\"C:\\\\dir\\\\x.nam\"", "x.nam"},
        {"attachment; filename=dir/sub/y.wav ; size=3", "y.wav"},
        {"attachment; myfilename=no.nam", ""},
        {"attachment; myfilename=no.nam; filename=yes.nam", "yes.nam"},
        {"filename=start.nam", "start.nam"},
        {"attachment; filename=\"unterminated.nam", "unterminated.nam"},
        {"inline", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fileNameFromContentDisposition(c.header), c.name) << c.header;
}

// The limit is 100 bytes, and the name is shortened before a short extension. Device names are
// matched without case and without what follows the dot, even with a blank before it ("Con .txt");
// COM0 and CONSOLE are not among them. The fallback serves only names that trimming leaves empty,
// so "***" becomes underscores instead.
TEST(DownloadNames, SanitizeFileName) {
    // With ".nam" this makes 150 bytes; the result keeps 96 letters and the 4 bytes of the
    // extension.
    const std::string stem150(146, 'a');
    // Too long to be kept as an extension: 90 + 20 bytes are simply cut at 100, in the middle of
    // it.
    const std::string twentyByteExtension = ".abcdefghijklmnopqrs";
    // 99 ASCII bytes and a two-byte character across byte 100.
    const std::string straddling = std::string(99, 'b') + "\xC3\xA9" + "x";
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {" . .. ", "fallback"},
        {"", "fallback"},
        {"***", "___"},
        {"a<b>c:d\"e/f\\g|h?i", "a_b_c_d_e_f_g_h_i"},
        {std::string("tab\tdel\x7F"), "tab_del_"},
        {"con.txt", "_con.txt"},
        {"Con .txt", "_Con .txt"},
        {"LPT9", "_LPT9"},
        {"conout$.wav", "_conout$.wav"},
        {"COM0", "COM0"},
        {"CONSOLE", "CONSOLE"},
        {".hidden", "_hidden"},
        {"  name.nam. . ", "name.nam"},
        {"bad\xFFutf8.nam", "bad_utf8.nam"},
        {stem150 + ".nam", std::string(96, 'a') + ".nam"},
        {std::string(90, 'c') + twentyByteExtension, (std::string(90, 'c') + twentyByteExtension).substr(0, 100)},
        {straddling, std::string(99, 'b')},
        {std::string(120, 'd') + ".NaM", std::string(96, 'd') + ".NaM"},  // the extension keeps its case
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeFileName(c.name, "fallback"), c.expected) << c.name;
    EXPECT_EQ(sanitizeFileName(stem150 + ".nam", "x").size(), 100u);
}

// Both slashes separate parts, and empty or "." parts are dropped. Other parts made only of dots
// or blanks are refused, as are absolute paths, drive letters, control characters and paths with
// no part left. The length limit is 1024 bytes.
TEST(DownloadNames, ZipEntryPaths) {
    struct Case {
        std::string name;
        bool safe;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"pack\\sub\\a.nam", true, {"pack", "sub", "a.nam"}},
        {"./a//b/./c.wav", true, {"a", "b", "c.wav"}},
        {"a./b .nam", true, {"a.", "b .nam"}},
        {"a/../b.nam", false, {}},
        {"a/.../b.nam", false, {}},
        {"a/ /b.nam", false, {}},
        {"/abs.nam", false, {}},
        {"\\abs.nam", false, {}},
        {"C:/x.nam", false, {}},
        {"a/b\x01.nam", false, {}},
        {"a/b\x7F.nam", false, {}},
        {"./", false, {}},
        {"", false, {}},
        {std::string(1024, 'n'), true, {std::string(1024, 'n')}},
        {std::string(1025, 'n'), false, {}},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that the function clears the list, also when it refuses the
        // path.
        std::vector<std::string> parts = {"stale"};
        EXPECT_EQ(splitZipEntryPath(c.name, parts), c.safe) << c.name;
        EXPECT_EQ(parts, c.parts) << c.name;
    }
}

TEST(DownloadNames, TextHelpers) {
    // Broken escapes such as %zz, %4+ and a final % stay as they are; the second argument decides
    // whether + becomes a blank.
    EXPECT_EQ(percentDecode("a%41%4a%zz%4+b%", false), "aAJ%zz%4+b%");
    EXPECT_EQ(percentDecode("a+b%2B", true), "a b+");
    // One underscore for each bad byte: 3 for an overlong form, 3 for a surrogate, 4 for a code
    // point above U+10FFFF and 1 for a cut sequence, 11 in all.
    EXPECT_EQ(repairUtf8("ok\xC3\xA9\xE0\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80\xC3"), "ok\xC3\xA9___________");
    EXPECT_EQ(repairUtf8("\xF0\x9F\x8E\xB8"), "\xF0\x9F\x8E\xB8");
    // The last character takes 3 bytes, so a limit of 4 falls inside it and the whole character is
    // dropped.
    EXPECT_EQ(truncateUtf8("ab\xE2\x82\xAC", 4), "ab");
    EXPECT_EQ(truncateUtf8("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
    EXPECT_EQ(truncateUtf8("abc", 2), "ab");
    std::string name = "  a b . ";
    trimNameEnds(name);
    EXPECT_EQ(name, "a b");
    EXPECT_EQ(trimSpace("\r\n\t x y \t"), "x y");

    struct Case {
        const char* name;
        const char* extension;
    };
    // A dot at the very start does not begin an extension, so ".zip" has none while "..zip" has
    // one; dots in folder names do not count either.
    const Case cases[] = {{"a.b.ZIP", ".zip"}, {".zip", ""}, {"dir.x/noext", ""}, {"dir\\f.WAV", ".wav"},
                          {"..zip", ".zip"},   {"a.", "."}};
    for (const auto& c : cases) EXPECT_EQ(lowerExtensionOf(c.name), c.extension) << c.name;
    EXPECT_EQ(lastPathPart("a/b\\c"), "c");
    EXPECT_EQ(lastPathPart("plain"), "plain");
}

}  // namespace
